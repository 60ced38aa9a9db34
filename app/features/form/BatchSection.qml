// The batch part of a form: one card holding the batch text and, under it
// as the section's footer, the preview ("3 to add, 1 skipped as existing")
// while the text is not blank.
//
//   BatchSection { hintText: model.batchHint; preview: model.preview; onEdited: t => model.setBatchText(t) }
import QtQuick
import Velnor.Ui
import Velnor.Forms

Column {
    id: root
    property alias text: field.text
    property string hintText: ""
    property string preview: ""
    signal edited(string text)

    Rectangle {
        width: root.width
        height: field.implicitHeight
        radius: 24
        color: root.ThemeScope.colors.card
        BatchTextField {
            id: field
            objectName: "batchField"
            width: parent.width
            hintText: root.hintText
            autocorrect: false
            onEdited: t => root.edited(t)
        }
    }
    ListFooter {
        objectName: "batchPreview"
        width: root.width
        visible: root.preview !== "" && field.text.trim() !== ""
        text: root.preview
    }
}
