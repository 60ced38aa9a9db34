// The "User-Agent" page: "Default" first (no override), then the entries
// shown, the chosen one marked; a tap chooses, the pencil and the context
// menu edit, the menu deletes after a confirmation in the app's message
// dialog. With more than one entry the bar offers sort mode, in which the
// entries (not "Default") are dragged by their handles. Entries are shown as
// plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property UserAgentsModel model: UserAgentsModel {}
    readonly property var entries: root.model.entries

    title: root.model.title
    sortable: root.model.canSort
    primaryAction: BarAction {
        glyph: "listAdd"
        tooltip: AppLocalizations.add
        onTriggered: root.openDialog("", false)
    }

    Component { id: entryDialog; InputDialog {} }

    // Adds an entry (editing false) or edits `edited`.
    function openDialog(edited: string, editing: bool) {
        const handle = FloatingDialog.show(scroller, entryDialog, {
            title: editing ? AppLocalizations.edit : AppLocalizations.add,
            value: editing ? edited : "",
            hintText: AppLocalizations.userAgent,
            // One line of at most 512 characters: a pasted line break is dropped.
            inputFormatters: TextLimits.singleLine(),
            maxLength: 512,
            validator: text => root.model.validateEntry(text, edited, editing)
        });
        if (handle)
            handle.done.connect(result => {
                if (typeof result !== "string")
                    return;
                if (editing)
                    root.model.edit(edited, result);
                else
                    root.model.add(result);
            });
    }
    Flickable {
        id: scroller
        anchors.fill: parent
        topMargin: root.PageInsets.contentTopPadding
        bottomMargin: root.PageInsets.bottomInset + 16
        contentHeight: page.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        Column {
            id: page
            x: 16
            width: scroller.width - 32

            ReorderableList {
                id: list
                objectName: "agentsList"
                width: page.width
                height: implicitHeight
                // "Default" is the list's first row but never moves: the
                // entries' indices start after it.
                onReordered: (from, to) => root.model.reorder(from - 1, Math.max(0, to - 1))

                DecorationListItem {
                    id: defaultRow
                    objectName: "defaultRow"
                    width: list.width
                    title: AppLocalizations.defaultText
                    selected: root.model.defaultSelected
                    leadingItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        SelectionCheck { visible: root.model.defaultSelected }
                    }
                    onClicked: root.model.selectDefault()
                }
                Repeater {
                    model: root.entries
                    delegate: SortableItem {
                        id: entry
                        required property int index
                        required property string modelData
                        readonly property bool chosen: root.model.selected === entry.modelData
                        // Its row in the list, after "Default".
                        rowIndex: entry.index + 1
                        width: list.width
                        ContextMenuRegion {
                            width: entry.width
                            height: agentRow.implicitHeight
                            items: [{label: AppLocalizations.edit, glyph: "editPencil", action: () => root.openDialog(entry.modelData, true)},
                                    {label: AppLocalizations.delete, glyph: "listDelete", destructive: true,
                                     action: () => root.model.askDelete(entry.modelData)}]
                            DecorationListItem {
                                id: agentRow
                                objectName: "agentRow" + entry.index
                                width: entry.width
                                title: entry.modelData
                                selected: entry.chosen
                                leadingItem: Item {
                                    implicitWidth: 24
                                    implicitHeight: 24
                                    SelectionCheck { visible: entry.chosen }
                                }
                                trailingItem: DetailButton {
                                    objectName: "editButton"
                                    tooltip: AppLocalizations.edit
                                    onClicked: root.openDialog(entry.modelData, true)
                                }
                                onClicked: root.model.selectEntry(entry.modelData)
                            }
                        }
                    }
                }
            }
        }
    }
}
