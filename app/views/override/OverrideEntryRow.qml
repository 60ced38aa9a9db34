// One overridden key as a settings row: the remove control at its start and
// the key's own settings row by its kind (a switch, a choice, a number or
// text dialog, or the list editor). The row follows only its key's value;
// every change goes through the editor's row, which writes only the value,
// never the key set; a list is written once, when its editor closes with a
// different list.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

ConfigItemRow {
    id: row
    property OverrideEditorModel editor: null
    // {key, label, kind, options: [{value, label}], maxLength}
    property var modelData: ({})
    readonly property string key: row.modelData.key ?? ""

    objectName: "entry_" + row.key
    item: row.editor && row.key !== "" ? row.editor.row(row.key) : null
    leadingItem: EntryButton {
        objectName: "removeButton"
        isAdd: false
        onClicked: if (row.editor) row.editor.remove(row.key)
    }
}
