// The DNS override page: the empty state with its add button while no
// offered key is overridden, else the overridden keys in their sections
// (each with its footer) and the page's description below them. The bar's
// add action shows with the list and is disabled once every key is there.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    readonly property OverrideEditorModel editor: OverrideEditorModel { area: "dns" }

    title: root.editor.title
    actions: root.editor.isEmpty ? [] : [root.addAction]
    property BarAction addAction: BarAction {
        objectName: "addOverrideAction"
        glyph: "plusCircle"
        tooltip: AppLocalizations.addOverrideEntry
        enabled: root.editor.canAdd
        onTriggered: root.openAddSheet()
    }

    Component { id: addSheet; OverrideAddSheet {} }

    function openAddSheet() {
        Sheets.showSheet(root, addSheet, {editor: root.editor});
    }

    NullStatusSwitcher {
        anchors.fill: parent
        empty: root.editor.isEmpty
        emptyStatus: Component {
            NullStatus {
                objectName: "dnsEmptyStatus"
                title: root.editor.emptyTitle
                explanation: root.editor.description
                actionText: AppLocalizations.addOverrideEntry
                actionGlyph: "plusCircle"
                actionSize: TonalButtonTheme.Bar
                illustration: EmptyIllustration.Dns
                onActionClicked: root.openAddSheet()
            }
        }

        Flickable {
            id: scroller
            anchors.fill: parent
            topMargin: scroller.PageInsets.contentTopPadding
            bottomMargin: scroller.PageInsets.bottomInset + 16
            contentHeight: content.implicitHeight
            boundsBehavior: Flickable.StopAtBounds

            Column {
                id: content
                x: 16
                width: scroller.width - 32
                spacing: 8

                AnimatedEntries {
                    id: sections
                    width: content.width
                    model: root.editor.sections
                    delegate: Component {
                        AnimatedSection {
                            id: section
                            required property var modelData
                            width: sections.width
                            title: section.modelData.title
                            footer: section.modelData.footer
                            model: section.modelData.entries
                            delegate: Component {
                                OverrideEntryRow {
                                    width: section.width
                                    editor: root.editor
                                }
                            }
                        }
                    }
                }
                ListFooter {
                    objectName: "pageFooter"
                    width: content.width
                    text: root.editor.description
                }
            }
        }
    }
}
