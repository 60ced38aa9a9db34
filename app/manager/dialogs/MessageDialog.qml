// The message dialog of Dialogs: a title (the localised "Tip" when none),
// the message as selectable plain text, Cancel (when cancelable) and
// Confirm; closes with false or true.
import QtQuick
import Velnor.Ui
import Velnor.Manager

CommonDialog {
    id: root
    property string message: ""
    property var heading: undefined
    property var cancelText: undefined
    property var confirmText: undefined
    property bool cancelable: true

    title: root.heading !== undefined ? String(root.heading) : AppLocalizations.tip

    TextEdit {
        objectName: "message"
        width: parent ? parent.width : 0
        text: root.message
        textFormat: TextEdit.PlainText
        readOnly: true
        selectByMouse: true
        wrapMode: TextEdit.Wrap
        font: root.bodyFont
        color: root.bodyColor
        selectionColor: ThemeScope.colors.primary
        selectedTextColor: ThemeScope.colors.onPrimary
    }

    // Held apart so that a dialog without Cancel never lays it out.
    property Item cancelAction: AlertAction {
        objectName: "cancelAction"
        text: root.cancelText !== undefined ? String(root.cancelText) : AppLocalizations.cancel
        onClicked: FloatingDialog.close(root, false)
    }
    property Item confirmAction: AlertAction {
        objectName: "confirmAction"
        text: root.confirmText !== undefined ? String(root.confirmText) : AppLocalizations.confirm
        onClicked: FloatingDialog.close(root, true)
    }

    actions: root.cancelable ? [root.cancelAction, root.confirmAction] : [root.confirmAction]
}
