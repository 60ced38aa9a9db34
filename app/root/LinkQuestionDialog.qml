// The question of an "install-config" link: the title, the question with
// the address underlined in the primary colour (the text comes escaped,
// span by span, from C++), Cancel and Confirm; closes with false or true.
import QtQuick
import Velnor.Ui
import Velnor.Root

CommonDialog {
    id: root
    property string heading: ""
    property string richText: ""

    title: root.heading

    Text {
        objectName: "question"
        width: parent ? parent.width : 0
        text: root.richText
        textFormat: Text.RichText
        wrapMode: Text.Wrap
        font: root.bodyFont
        color: root.bodyColor
    }

    actions: [
        AlertAction {
            objectName: "cancelAction"
            text: AppLocalizations.cancel
            onClicked: FloatingDialog.close(root, false)
        },
        AlertAction {
            objectName: "confirmAction"
            text: AppLocalizations.confirm
            onClicked: FloatingDialog.close(root, true)
        }
    ]
}
