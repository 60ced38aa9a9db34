// The page scaffold every screen stands on. The screen hands it a body, a
// title and its bar as data; the scaffold takes its form from where the
// page stands: on a page (or in a side sheet) a 72-high bar floats over the
// body behind a scrim that fades out below it; in a bottom or form sheet a
// compact 48-high bar sits in the sheet's tool bar (with a drag handle in a
// bottom sheet) and a searchable page gets a search pill docked at the
// sheet's bottom; a form sheet whose page confirms something gets a footer
// with Cancel and the confirm button. It publishes the bar's height, the
// content's top padding and the bottom inset (PageInsets), runs search and
// sort mode (Back leaves them first: CommonScaffoldState keeps a back layer
// while either is on) and shows a loading bar under the bar.
// The body fills the page and runs under the bar: lists start at
// PageInsets.contentTopPadding and end PageInsets.bottomInset higher.
//
//   CommonScaffold { title: "Rules"; searchable: true; onSearch: text => model.filter(text)
//       actions: [BarAction { glyph: "copy"; tooltip: "Copy"; onTriggered: copy() }]
//       ListView { topMargin: PageInsets.contentTopPadding } }
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

CommonScaffoldState {
    id: root
    property Item titleWidget: null
    default property alias body: bodySlot.data
    readonly property Item bar: pageBar
    readonly property real footerHeight: root.footActions ? footer.height : 0

    // A compact sheet sizes to its body (a body without a height of its own fills it).
    implicitHeight: root.compact && bodySlot.naturalHeight > 0 ? bodySlot.naturalHeight + root.footerHeight : 0

    onFocusSearchRequested: {
        if (root.dockedSearch)
            dockedField.focusAndSelect();
        else
            pageBar.focusSearch();
    }

    Surface {
        anchors.fill: parent
        level: 0
        visible: !root.compact
    }

    // In a compact sheet the body shows only below the sheet's tool bar:
    // rows scrolled up never show through its title or its drag handle. The
    // body keeps its place (it still starts at the sheet's top).
    Item {
        id: bodyClip
        objectName: "bodyClip"
        y: root.compact ? barLayer.height : 0
        width: root.width
        height: root.height - root.footerHeight - root.keyboardInset - bodyClip.y
        clip: root.compact

        BottomInsetScope {
            id: bodyArea
            y: -bodyClip.y
            width: root.width
            // On a page the body ends above the on-screen keyboard, and what
            // it holds no longer sees the keyboard.
            height: root.height - root.footerHeight - root.keyboardInset
            inset: root.bottomInset

            MediaScope {
                anchors.fill: parent
                bottomInset: 0

                FloatingBarScope {
                    anchors.fill: parent
                    barHeight: root.barInset

                    FocusClearOfBar {
                        anchors.fill: parent
                        barHeight: root.barInset

                        // The body's lists get the kit's scroll bar; in a compact
                        // sheet on every platform.
                        ShowBarScrollBehavior {
                            anchors.fill: parent
                            barsOnTouch: root.compact

                            SortModeScope {
                                id: bodySlot
                                objectName: "bodySlot"
                                readonly property real naturalHeight: bodySlot.children.length > 0 ? bodySlot.children[0].implicitHeight : 0
                                anchors.fill: parent
                                sorting: root.sorting
                                onChildrenChanged: {
                                    for (let i = 0; i < bodySlot.children.length; ++i)
                                        bodySlot.children[i].anchors.fill = bodySlot;
                                }
                            }
                        }
                    }
                }
            }
        }
    }

    // The bar over the body, behind its scrim: solid over the bar and fading
    // out over 16 below it on a page; a softer scrim in a compact sheet.
    Item {
        id: barLayer
        objectName: "barLayer"
        width: root.width
        height: root.compact ? toolBar.height : pageBar.height

        FloatingHeaderScrim {
            objectName: "barScrim"
            width: parent.width
            height: parent.height + (root.compact ? 0 : 16)
            color: ThemeScope.colors.page
            scrimOpacity: root.compact ? 0.9 : 1
            solidFraction: root.compact ? 0.5 : 1
            fadeExtent: root.compact ? 0 : 16
            cornerRadius: root.compact ? 28 : 0
        }
        // While searching the page's bar is a card.
        Rectangle {
            anchors.fill: parent
            visible: root.searching && !root.compact
            color: ThemeScope.colors.card
        }

        // In a compact sheet the bar stands in the sheet's tool bar (a drag
        // handle in a bottom sheet, else a 10 gap; the bar; a 10 gap); on a
        // page it stands alone.
        SheetToolBar {
            id: toolBar
            width: parent.width
            visible: root.compact
            showDragHandle: root.bottomSheet
        }
        PageBar {
            id: pageBar
            objectName: "pageBar"
            parent: root.compact ? toolBar.barSlot : barLayer
            width: parent ? parent.width : 0
            scaffold: root
            titleWidget: root.titleWidget
        }

        LinearProgressIndicator {
            objectName: "loadingBar"
            width: parent.width
            anchors.bottom: parent.bottom
            visible: root.isLoading
        }
    }

    // The search pill docked at a compact sheet's bottom.
    SheetOverhangLift {
        id: dock
        objectName: "dockedSearch"
        visible: root.dockedSearch && !root.sorting
        width: root.width
        height: 64
        y: root.height - root.footerHeight - height

        LiquidGlass {
            id: glassDock
            x: 16
            width: parent.width - 32
            height: 48
            visible: root.glass
            preset: "pill"
            shadowPreset: "dockGlass"
            radius: 1000
        }
        LiquidGlass {
            x: 16
            width: parent.width - 32
            height: 48
            visible: !root.glass
            preset: "pill"
            shadowPreset: "dock"
            radius: 1000
        }
        // The field; on glass it is the pane's content, drawn over the glass
        // and kept out of what the glass shows behind it.
        Item {
            parent: root.glass ? glassDock.contentItem : dock
            x: root.glass ? 0 : 16
            width: dock.width - 32
            height: 48

            // A stadium: the kit's input border with corners of 1000.
            FilledInputTheme {
                anchors.fill: parent
                radius: 1000
                fillColor: root.glass ? Qt.rgba(0, 0, 0, 0) : (ThemeScope.colors.dark ? ThemeScope.colors.block : ThemeScope.colors.card)
                focused: dockedField.input.activeFocus
            }
            SearchField {
                id: dockedField
                anchors.fill: parent
                text: root.searchText
                onEdited: text => root.searchEdited(text)
            }
        }
    }

    // The footer of a form sheet: Cancel and the confirmation, side by side
    // when both labels fit, else stacked with the confirmation on top.
    Item {
        id: footer
        objectName: "footer"
        visible: root.footActions
        width: root.width
        height: 8 + footActionRow.height + 16
        y: root.height - height

        AlertActions {
            id: footActionRow
            objectName: "footActions"
            x: 16
            y: 8
            width: parent.width - 32
            height: implicitHeight
            AlertAction {
                objectName: "footerCancel"
                text: UiLocalizations.cancel
                onClicked: root.closeSheet()
            }
            AlertAction {
                id: confirmButton
                objectName: "footerConfirm"
                readonly property bool loading: root.confirmation ? root.confirmation.isLoading : false
                primary: true
                enabled: !loading && (root.confirmation ? root.confirmation.enabled : false)
                text: loading || !root.confirmation ? "" : root.confirmation.tooltip
                onClicked: root.confirm()
                CommonCircleLoading {
                    anchors.centerIn: parent
                    visible: confirmButton.loading
                    side: 24
                    color: confirmButton.foreground
                }
            }
        }
    }
}
