// The entries of the list and map editors: selectable card rows (a tap
// edits, or toggles in selection mode; the check box toggles), each picked
// up by a press held still on it and dropped at its new place. Entries are
// plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms

Flickable {
    id: scroller
    required property EditViewModel model
    topMargin: scroller.PageInsets.contentTopPadding
    bottomMargin: scroller.PageInsets.bottomInset + 16
    contentHeight: list.implicitHeight
    boundsBehavior: Flickable.StopAtBounds

    ReorderableList {
        id: list
        objectName: "entryList"
        x: 16
        width: scroller.width - 32
        height: implicitHeight
        holdToDrag: true
        onReordered: (from, to) => scroller.model.reorder(from, to)

        // The rows are made anew when the entries change (an edit, a check
        // box toggled): the keyboard's place goes on in the new ones.
        FocusKeeper {
            target: list
        }

        Repeater {
            model: scroller.model.rows
            delegate: SortableItem {
                id: entry
                required property int index
                required property var modelData
                rowIndex: entry.index

                SelectedDecorationListItem {
                    objectName: "entryRow" + entry.index
                    title: entry.modelData.title
                    subtitle: entry.modelData.subtitle
                    tile.subtitleColor: entry.modelData.error ? scroller.ThemeScope.colors.error : scroller.ThemeScope.colors.onSurfaceVariant
                    selected: entry.modelData.selected
                    selectionMode: scroller.model.selectionMode
                    onSelectToggled: scroller.model.toggle(entry.index)
                    onRowPressed: scroller.model.tap(entry.index)
                }
            }
        }
    }
}
