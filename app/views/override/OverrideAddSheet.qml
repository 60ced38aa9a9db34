// The add sheet of an override area: the keys not yet overridden, grouped
// by section, each with its explanation as a second line. A pick adds the
// key at once and the row leaves; the sheet closes once every key has been
// picked. The candidates are read once, when the sheet opens.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    property OverrideEditorModel editor: null
    readonly property OverrideAddSheetModel sheet: OverrideAddSheetModel {
        editor: root.editor
        onCloseRequested: Sheets.close(root)
    }

    title: root.sheet.title
    searchable: root.sheet.showsSearch
    onSearch: text => root.sheet.search(text)

    NullStatusSwitcher {
        anchors.fill: parent
        // No empty state: the sheet closes when nothing is left to add.
        empty: root.sheet.showsNoResults
        searching: root.sheet.showsNoResults

        Flickable {
            id: scroller
            anchors.fill: parent
            topMargin: scroller.PageInsets.contentTopPadding
            bottomMargin: scroller.PageInsets.bottomInset + 16
            contentHeight: groups.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            AnimatedEntries {
                id: groups
                x: 16
                width: scroller.width - 32
                model: root.sheet.sections
                delegate: Component {
                    AnimatedSection {
                        id: group
                        required property var modelData
                        width: groups.width
                        title: group.modelData.title
                        model: group.modelData.items
                        delegate: Component {
                            ListItem {
                                id: candidate
                                required property var modelData
                                objectName: "candidate_" + candidate.modelData.key
                                width: group.width
                                title: candidate.modelData.label
                                subtitle: candidate.modelData.subtitle
                                onClicked: root.sheet.select(candidate.modelData.key)
                            }
                        }
                    }
                }
            }
        }
    }
}
