// The e-mail code field: the code text with the send button at its end
// ("Get code", a small ring while sending, then the resend countdown).
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorField {
    id: root
    required property VelnorEmailCodeFieldModel model

    label: root.model.label
    suffixItem: Item {
        width: Math.max(sendButton.implicitWidth, 40)
        height: 36
        VelnorTextButton {
            id: sendButton
            objectName: "sendCodeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 36
            visible: !root.model.sending
            enabled: root.model.enabled
            text: root.model.buttonText
            onClicked: root.model.send()
        }
        CommonCircleLoading {
            anchors.centerIn: parent
            visible: root.model.sending
            side: 16
        }
    }
}
