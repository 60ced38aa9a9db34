// A settings row of any of the four kinds, over a ConfigItem: the toggle,
// the options with their labels, the text (its dialog validates as the
// user types; the result goes to the row, which writes only a changed
// text) and the list (its editor opens from the row; the list it closes
// with goes to the row, which writes only a different list). Values are
// plain text.
//
//   ConfigItemRow { item: page.model.autoLaunchRow }
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms

ListItem {
    id: root
    property ConfigItem item: null
    readonly property int kind: root.item ? root.item.kind : ConfigItem.Toggle

    form: {
        switch (root.kind) {
        case ConfigItem.Options:
            return ListItem.Options;
        case ConfigItem.Text:
            return ListItem.Input;
        case ConfigItem.List:
            return ListItem.Open;
        }
        return ListItem.Toggle;
    }
    title: root.item ? root.item.title : ""
    subtitle: root.item && (root.kind === ConfigItem.Text || root.kind === ConfigItem.List) ? root.item.subtitle : ""
    dialogTitle: root.title
    value: root.item ? root.item.value : undefined
    options: root.item && root.kind === ConfigItem.Options ? root.item.options : []
    labelOf: option => root.item ? root.item.optionLabels[option] : ""
    maxLength: root.item ? root.item.maxLength : -1
    keyboardType: root.item && root.item.numberKeyboard ? "number" : ""
    validator: text => root.item ? root.item.validate(text) : ""
    page: root.kind === ConfigItem.List ? listEditor : null
    onChanged: result => {
        if (!root.item)
            return;
        switch (root.kind) {
        case ConfigItem.Toggle:
        case ConfigItem.Options:
            root.item.change(result);
            break;
        case ConfigItem.Text:
            root.item.submitText(result);
            break;
        case ConfigItem.List:
            if (result !== undefined && result !== null)
                root.item.submitList(result);
            break;
        }
    }

    Component {
        id: listEditor
        EditView {
            model: root.item.listEditor()
        }
    }
}
