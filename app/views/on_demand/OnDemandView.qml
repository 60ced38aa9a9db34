// The "On demand" page: the excluded Wi-Fi names under their header (Add
// while nothing is selected; Delete and Select all while something is), the
// empty state when there are none, rows picked up by a press held still on
// them and dropped at their new place, and the note below; the bar has no
// actions. A tap edits a name, or toggles it while selecting. Names are
// shown as plain text, at most two lines, a cut one whole in its tooltip.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property OnDemandModel model: OnDemandModel {}
    readonly property var names: root.model.names

    title: root.model.title

    Component { id: nameDialog; InputDialog {} }

    function isSelected(name: string): bool {
        const chosen = root.model.selected;
        for (let i = 0; i < chosen.length; ++i) {
            if (chosen[i] === name)
                return true;
        }
        return false;
    }
    // Adds a name (editing false) or edits `edited`.
    function openDialog(edited: string, editing: bool) {
        const handle = FloatingDialog.show(scroller, nameDialog, {
            title: root.model.dialogTitle(edited, editing),
            value: editing ? edited : "",
            maxLength: 32,
            validator: text => root.model.validateName(text, edited, editing)
        });
        if (handle)
            handle.done.connect(result => {
                if (typeof result !== "string")
                    return;
                if (editing)
                    root.model.update(edited, result);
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

            ListHeader {
                objectName: "ssidsHeader"
                width: page.width
                title: AppLocalizations.excludeSsids
                actions: root.model.selecting
                         ? [{glyph: "listDelete", tooltip: AppLocalizations.delete, action: () => root.model.deleteSelected()},
                            {glyph: "listSelectAll", tooltip: AppLocalizations.selectAll, action: () => root.model.selectAll()}]
                         : [{glyph: "listAdd", tooltip: AppLocalizations.add, action: () => root.openDialog("", false)}]
            }

            NullStatus {
                objectName: "ssidsEmpty"
                visible: root.model.isEmpty
                width: page.width
                height: root.model.isEmpty ? Math.max(260, scroller.height * 0.5) : 0
                title: AppLocalizations.ssidsEmpty
                illustration: EmptyIllustration.Wifi
            }

            ReorderableList {
                id: list
                objectName: "ssidsList"
                visible: !root.model.isEmpty
                width: page.width
                height: implicitHeight
                holdToDrag: true
                onReordered: (from, to) => root.model.reorder(from, to)
                Repeater {
                    model: root.names
                    delegate: SortableItem {
                        id: entry
                        required property int index
                        required property string modelData
                        rowIndex: entry.index
                        width: list.width
                        SelectedDecorationListItem {
                            objectName: "ssidRow" + entry.index
                            width: entry.width
                            title: entry.modelData
                            // A name cut at two lines shows itself whole on hover.
                            titleTooltip: true
                            selected: root.isSelected(entry.modelData)
                            selectionMode: root.model.selecting
                            onSelectToggled: root.model.toggle(entry.modelData)
                            onRowPressed: root.openDialog(entry.modelData, true)
                        }
                    }
                }
            }

            ListFooter {
                width: page.width
                text: AppLocalizations.excludeSsidsDesc
            }
        }
    }
}
