// One overridden key as a settings row: the remove control at its start,
// the key's editor by its kind (a switch, a choice, a number or text dialog,
// or the list editor) and its value from the editor. Every change goes
// through the editor, which writes only the value, never the key set; a
// list is written once, when its editor closes with a different list.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms
import Velnor.Settings

ListItem {
    id: row
    property OverrideEditorModel editor: null
    // {key, label, kind, value, subtitle, options: [{value, label}], maxLength}
    property var modelData: ({})
    readonly property string key: row.modelData.key ?? ""
    readonly property string kind: row.modelData.kind ?? ""
    readonly property var optionEntries: row.modelData.options ?? []
    // A list key's own settings row: its count and its editor.
    readonly property ConfigItem listRow: row.kind === "list" && row.editor ? row.editor.listRow(row.key) : null

    objectName: "entry_" + row.key
    title: row.modelData.label ?? ""
    form: {
        switch (row.kind) {
        case "toggle": return ListItem.Toggle;
        case "options": return ListItem.Options;
        case "number":
        case "text": return ListItem.Input;
        case "list": return ListItem.Open;
        }
        return ListItem.Plain;
    }
    subtitle: {
        if (row.listRow)
            return row.listRow.subtitle;
        return row.kind === "toggle" || row.kind === "options" ? "" : (row.modelData.subtitle ?? "");
    }
    value: {
        switch (row.kind) {
        case "toggle": return row.modelData.value === true;
        case "number":
        case "text": return String(row.modelData.subtitle ?? "");
        }
        return row.modelData.value;
    }
    options: row.optionEntries.map(option => option.value)
    labelOf: option => {
        const found = row.optionEntries.find(each => each.value === option);
        return found ? found.label : String(option);
    }
    dialogTitle: row.title
    maxLength: row.modelData.maxLength ?? -1
    validator: text => row.editor ? row.editor.validateText(row.key, text) : ""
    leadingItem: EntryButton {
        objectName: "removeButton"
        isAdd: false
        onClicked: if (row.editor) row.editor.remove(row.key)
    }
    page: row.listRow ? listEditor : null

    Component {
        id: listEditor
        EditView {
            model: row.listRow.listEditor()
        }
    }

    onChanged: v => {
        if (!row.editor)
            return;
        if (row.kind === "toggle")
            row.editor.setValue(row.key, v === true);
        else if (row.kind === "options")
            row.editor.setValue(row.key, v);
        else if ((row.kind === "number" || row.kind === "text") && typeof v === "string")
            row.editor.submitText(row.key, v);
        else if (row.listRow && v !== undefined && v !== null)
            row.listRow.submitList(v);
    }
}
