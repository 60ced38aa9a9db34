// The selection sheet: the user picks items one after another; each pick
// is reported at once and the item leaves the list (a section's header
// leaves with its last item), until nothing is left, when the sheet
// closes. A search in the bar (from 10 items on) filters by title and
// subtitle; a search without matches shows the kit's no-results state.
// Titles and subtitles are plain text.
//
//   Sheets.showSheet(page, selectionSheet, {title: "Add", sheet: model})
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Forms

CommonScaffold {
    id: root
    required property SelectionSheetModel sheet

    searchable: root.sheet.showsSearch
    onSearch: text => root.sheet.search(text)

    Component.onCompleted: root.sheet.closeRequested.connect(() => Sheets.close(root))

    NullStatusSwitcher {
        empty: root.sheet.showsNoResults
        searching: root.sheet.showsNoResults

        Flickable {
            id: scroller
            anchors.fill: parent
            topMargin: scroller.PageInsets.contentTopPadding
            bottomMargin: scroller.PageInsets.bottomInset + 16
            contentHeight: sections.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: sections
                x: 16
                width: scroller.width - 32
                Repeater {
                    model: root.sheet.sectionCount
                    delegate: SelectionSheetSection {
                        required property int index
                        width: sections.width
                        sheet: root.sheet
                        view: root.sheet.views[index]
                    }
                }
            }
        }
    }
}
