// The e-mail code field: the code text with the send button at its end
// ("Get code", a small ring while sending, then the resend countdown).
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorField {
    id: root
    required property VelnorEmailCodeFieldModel model

    label: root.model.label
    // The code is digits: an on-screen keyboard shows its number pad.
    keyboardType: "number"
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
            onClicked: {
                // The button gives way to the ring while the code is sent,
                // then counts down: the keys go on in the field, where the
                // code is typed next, and not to nowhere.
                const byKeys = sendButton.activeFocus;
                root.model.send();
                if (byKeys && !sendButton.activeFocus)
                    (sendButton.visible && sendButton.enabled ? sendButton : root.input).forceActiveFocus(Qt.TabFocusReason);
            }
        }
        CommonCircleLoading {
            anchors.centerIn: parent
            visible: root.model.sending
            side: 16
        }
    }
}
