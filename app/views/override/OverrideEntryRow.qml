// One overridden key as a settings row: the remove control at its start,
// the key's editor by its kind (a switch, a choice, a number or text dialog,
// or the list page) and its value from the editor. Every change goes
// through the editor, which writes only the value, never the key set.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

ListItem {
    id: row
    property OverrideEditorModel editor: null
    // {key, label, kind, value, subtitle, options: [{value, label}], maxLength}
    property var modelData: ({})
    readonly property string key: row.modelData.key ?? ""
    readonly property string kind: row.modelData.kind ?? ""
    readonly property var optionEntries: row.modelData.options ?? []

    objectName: "entry_" + row.key
    title: row.modelData.label ?? ""
    form: {
        switch (row.kind) {
        case "toggle": return ListItem.Toggle;
        case "options": return ListItem.Options;
        case "number":
        case "text": return ListItem.Input;
        }
        return ListItem.Plain;
    }
    subtitle: row.kind === "toggle" || row.kind === "options" ? "" : (row.modelData.subtitle ?? "")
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
    leadingItem: DetailButton {
        objectName: "removeButton"
        glyph: "minusCircle"
        tooltip: AppLocalizations.remove
        onClicked: if (row.editor) row.editor.remove(row.key)
    }
    trailingItem: row.kind === "list" ? row.chevron : null

    Component { id: listPage; ListEntriesView {} }

    onChanged: v => {
        if (!row.editor)
            return;
        if (row.kind === "toggle")
            row.editor.setValue(row.key, v === true);
        else if (row.kind === "options")
            row.editor.setValue(row.key, v);
        else if ((row.kind === "number" || row.kind === "text") && typeof v === "string")
            row.editor.submitText(row.key, v);
    }
    onClicked: {
        if (row.kind !== "list" || !row.editor)
            return;
        const editor = row.editor;
        const key = row.key;
        Sheets.showExtend(row, listPage, {
            pageTitle: row.title,
            entries: editor.listEntries(key),
            maxLength: row.maxLength,
            check: text => editor.checkListEntry(key, text),
            addEntry: text => editor.addListEntry(key, text),
            removeEntry: index => editor.removeListEntry(key, index)
        });
    }
}
