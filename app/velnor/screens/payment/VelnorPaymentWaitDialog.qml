// The wait dialog of a payment: a loading ring above the message ("Copy
// address" below it when no browser could be started), then "Reopen" (only
// for a web address), "Back" and "I've paid". The model checks the order and
// closes the dialog.
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonDialog {
    id: root
    // A VelnorPaymentWaitModel, handed in by the host as a plain object.
    required property var model

    title: root.model.title

    Component.onCompleted: root.model.closeRequested.connect(result => FloatingDialog.close(root, result))

    Item {
        width: parent ? parent.width : 0
        height: 48
        CommonCircleLoading {
            anchors.centerIn: parent
            side: 32
        }
    }
    Text {
        objectName: "waitMessage"
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignHCenter
        text: root.model.message
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
    // No browser took the payment page: its address, to copy.
    Item {
        width: parent ? parent.width : 0
        height: copyButton.height
        visible: root.model.browserFailed
        VelnorTextButton {
            id: copyButton
            objectName: "copyAddressButton"
            anchors.horizontalCenter: parent.horizontalCenter
            text: root.model.copyText
            onClicked: root.model.copyAddress()
        }
    }

    property Item reopenAction: AlertAction {
        objectName: "reopenAction"
        text: root.model.reopenText
        onClicked: root.model.reopen()
    }
    property Item backAction: AlertAction {
        objectName: "backAction"
        text: root.model.backText
        onClicked: root.model.back()
    }
    property Item paidAction: AlertAction {
        objectName: "paidAction"
        text: root.model.paidText
        onClicked: root.model.paid()
    }
    actions: root.model.canReopen ? [root.reopenAction, root.backAction, root.paidAction]
                                  : [root.backAction, root.paidAction]
}
