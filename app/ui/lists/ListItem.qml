// The general list row, in six forms:
//  - Plain: the given trailing item; a tap calls `clicked`.
//  - Open: a chevron; opens `page` (through the container transform in the
//    mobile layout, as a full page in the wide one); `changed(result)` when
//    the page closes.
//  - Next: a chevron; opens `page` as an extended view (a page in the
//    mobile layout, a side sheet in the wide one).
//  - Toggle: a switch showing `value`; a tap asks for the other value.
//  - Options: the current option's label; a tap opens the picker of
//    `options` (labels from `labelOf`), `changed(option)` on a choice.
//  - Input: a tap opens the input dialog on the root navigator;
//    `changed(text)` when it closes, `changed(undefined)` when it was
//    dismissed. `maxLength` counts characters as the user sees them.
// Inside a section the row is a DecorationListItem (card corners and
// separator by its place); outside one a plain tile.
//
//   ListItem { form: ListItem.Toggle; title: "Allow LAN"; value: lan; onChanged: v => setLan(v) }
import QtQuick
import Velnor.Ui

Item {
    id: root
    enum Form { Plain, Open, Next, Toggle, Options, Input }
    property int form: ListItem.Plain
    property string title: ""
    property string subtitle: ""
    property Item leadingItem: null
    property Item trailingItem: null
    property Component page: null
    property var value: undefined
    property var options: []
    // function(option) -> label text
    property var labelOf: null
    property string dialogTitle: ""
    property int maxLength: -1
    // function(text) -> error text, or "" / undefined when valid
    property var validator: null
    property string suffixText: ""
    property var resetValue: undefined
    // The input dialog's keyboard (KitTextField.keyboardType).
    property string keyboardType: ""
    readonly property int position: root.ItemPosition.position
    readonly property bool inSection: root.position !== ItemPosition.None
    readonly property real leftPadding: 16
    readonly property real rightPadding: root.form === ListItem.Toggle || root.form === ListItem.Options ? 8 : 16
    readonly property Item row: body.item as Item
    signal clicked()
    signal changed(var value)

    implicitHeight: body.implicitHeight
    implicitWidth: body.implicitWidth

    function labelFor(option) {
        const label = root.labelOf;
        return typeof label === "function" ? String(label(option)) : String(option);
    }
    function tap() {
        switch (root.form) {
        case ListItem.Plain:
            root.clicked();
            break;
        case ListItem.Open:
            if (body.item as OpenContainer) {
                (body.item as OpenContainer).open();
            } else if (root.page) {
                const handle = Sheets.showExtend(root, root.page, {}, true);
                if (handle)
                    root.reportWhenDone(handle);
            }
            break;
        case ListItem.Next:
            if (root.page)
                Sheets.showExtend(root, root.page, {}, false);
            break;
        case ListItem.Toggle:
            root.changed(!root.value);
            break;
        case ListItem.Options:
            root.openOptions();
            break;
        case ListItem.Input:
            root.openInput();
            break;
        }
    }
    // The page or dialog's result reaches `changed`. The row's own signal is
    // connected, not a function that names the row: the page may close after
    // the row is gone (its list changed, or the scene is torn down), and the
    // connection goes with the row.
    function reportWhenDone(handle) {
        handle.done.connect(root.changed);
    }
    // The options popup's rows: one per option, the current one marked.
    function optionItems() {
        const items = [];
        for (let i = 0; i < root.options.length; ++i) {
            const option = root.options[i];
            items.push({
                label: root.labelFor(option),
                checked: option === root.value,
                onPressed: () => root.changed(option)
            });
        }
        return items;
    }
    function openOptions() {
        if (!optionsButton.parent || !optionsBox.parent)
            return false; // no anchor yet
        optionsBox.open();
        return optionsBox.popupOpen;
    }
    function openInput() {
        const handle = FloatingDialog.show(ListPopups.dialogContext(root), inputDialog, {
            title: root.dialogTitle,
            value: root.value === undefined ? "" : String(root.value),
            suffixText: root.suffixText,
            resetValue: root.resetValue,
            validator: root.validator,
            inputFormatters: root.maxLength >= 0 ? TextLimits.lengthLimit(root.maxLength) : [],
            keyboardType: root.keyboardType
        });
        if (handle)
            root.reportWhenDone(handle);
        else
            root.changed(undefined);
    }

    property Item formTrailing: {
        switch (root.form) {
        case ListItem.Open:
        case ListItem.Next:
            return chevron;
        case ListItem.Toggle:
            return switchItem;
        case ListItem.Options:
            return optionsButton;
        case ListItem.Input:
            return null;
        }
        return root.trailingItem;
    }
    property Item chevron: GlyphIcon {
        objectName: "chevron"
        glyph: "listChevron"
        size: 24
        rightToLeft: root.LayoutMirroring.enabled
        color: root.ThemeScope.colors.onSurfaceVariant
    }
    // Buttons stand in plain items: a row hands its trailing item to the
    // tile, and a button must not be torn from its place as it goes.
    property Item switchItem: Item {
        implicitWidth: switchButton.implicitWidth
        implicitHeight: switchButton.implicitHeight
        CommonSwitch {
            id: switchButton
            objectName: "switch"
            anchors.fill: parent
            value: root.value === true
            // Named by its row.
            Accessible.name: root.title
            onToggled: v => root.changed(v)
        }
    }
    // The options open through the kit's popup box: the menu grows out of
    // the value button, and a press on it carries on into the menu (slide
    // onto an option, release to pick it).
    property Item optionsButton: Item {
        implicitWidth: optionsValue.implicitWidth
        implicitHeight: optionsValue.implicitHeight
        CommonPopupBox {
            id: optionsBox
            objectName: "optionsBox"
            anchors.fill: parent
            items: root.form === ListItem.Options ? root.optionItems() : []
            OptionsValueButton {
                id: optionsValue
                objectName: "optionsButton"
                anchors.fill: parent
                label: root.labelFor(root.value)
                onClicked: root.openOptions()
            }
        }
    }

    Component {
        id: inputDialog
        InputDialog {}
    }

    Component {
        id: decorated
        ListItemDecorated {}
    }
    Component {
        id: plain
        ListItemPlain {}
    }
    Component {
        id: container
        ListItemContainer {}
    }

    Loader {
        id: body
        width: root.width
        sourceComponent: root.form === ListItem.Open && root.ViewScope.isMobile ? container : (root.inSection ? decorated : plain)
        onLoaded: {
            const d = body.item as ListItemDecorated;
            if (d)
                d.owner = root;
            const p = body.item as ListItemPlain;
            if (p)
                p.owner = root;
            const c = body.item as ListItemContainer;
            if (c)
                c.owner = root;
        }
    }
}
