// A question or a notice of the rules and list pages: the message as plain
// text, Cancel (unless `cancelable` is off) and the confirm action, drawn
// as destructive when asked. Closes with true on confirm.
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonDialog {
    id: root
    property string message: ""
    property string confirmText: AppLocalizations.confirm
    property bool cancelable: true

    Text {
        width: parent ? parent.width : 0
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        text: root.message
        font: root.ThemeScope.fonts.font(8)
        color: root.ThemeScope.colors.onSurfaceVariant
    }
    actions: root.cancelable ? [root.cancelAction, root.confirmAction] : [root.confirmAction]

    property AlertAction cancelAction: AlertAction {
        objectName: "cancelAction"
        text: AppLocalizations.cancel
        onClicked: FloatingDialog.close(root, false)
    }
    property AlertAction confirmAction: AlertAction {
        objectName: "confirmAction"
        text: root.confirmText
        destructive: root.destructive
        onClicked: FloatingDialog.close(root, true)
    }
}
