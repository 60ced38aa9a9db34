// The page scaffold's bar: the leading button (back, the sheet's close
// control, or the arrow that leaves search), the title (or the search field
// while searching) and the action row of CommonScaffoldState.actionRow,
// whose controls fade out while a sheet covers the page. 72 high on a page,
// 48 in a compact sheet (title centred).
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: bar
    required property CommonScaffoldState scaffold
    property Item titleWidget: null
    readonly property Item searchField: barField

    function focusSearch() {
        barField.focusAndSelect();
    }

    height: bar.scaffold.compact ? 48 : 72

    // While searching, the page's bar is a card: its buttons rise from that level.
    SurfaceScope {
        id: barSurface
        anchors.fill: parent
        level: bar.scaffold.searching && !bar.scaffold.compact ? 1 : 0
    }

    TonalButtonTheme {
        parent: barSurface
        anchors.fill: parent
        // Clear of the window's caption controls where they lie over the page.
        anchors.leftMargin: bar.scaffold.windowControlsClearance
        size: TonalButtonTheme.Bar
        useGlass: bar.scaffold.glass

        // Leading.
        ElasticButton {
            id: leading
            objectName: "barLeading"
            // Its swell shows over the title.
            z: 1
            readonly property bool shown: bar.scaffold.leading !== "none"
            readonly property bool hidden: bar.scaffold.sorting && !bar.scaffold.searching
            x: bar.scaffold.edgeSpace
            anchors.verticalCenter: parent.verticalCenter
            width: shown ? leadingButton.implicitWidth : 0
            height: leadingButton.implicitHeight
            // Faded out it is gone for pointers, keys and assistive technology.
            visible: shown && opacity > 0
            enabled: !hidden
            opacity: hidden ? 0 : 1
            Behavior on opacity {
                NumberAnimation { duration: leading.ThemeScope.reduceMotion ? 0 : 200 }
            }

            KitButton {
                id: leadingButton
                objectName: "leadingButton"
                kind: KitButton.Icon
                activeFocusOnTab: !leading.hidden
                Accessible.role: Accessible.Button
                Accessible.name: bar.scaffold.leading === "close" ? AppLocalizations.close : UiLocalizations.back
                onClicked: {
                    if (bar.scaffold.leading === "searchBack")
                        bar.scaffold.popAppBarLayer();
                    else if (bar.scaffold.leading === "close")
                        bar.scaffold.closeSheet();
                    else
                        bar.scaffold.goBack();
                }
                contentItem: GlyphIcon {
                    glyph: bar.scaffold.leading === "close" ? "barClear" : "barBack"
                    size: leadingButton.iconSize
                    color: leadingButton.iconColor
                }
                ButtonTooltip {
                    objectName: "leadingTooltip"
                    button: leadingButton
                    text: leadingButton.Accessible.name
                }
            }
        }

        // Title.
        Item {
            id: titleSlot
            readonly property real start: leading.shown ? leading.x + leading.width + bar.scaffold.edgeSpace
                                                        : bar.scaffold.edgeSpace
            x: bar.scaffold.compact ? Math.max(start, actionRow.width + bar.scaffold.edgeSpace) : start
            // After a leading button the title keeps the bar's edge space
            // from the actions (none while searching).
            readonly property real endGap: leading.shown ? (bar.scaffold.searching ? 0 : bar.scaffold.edgeSpace)
                                                         : (bar.scaffold.searching ? 0 : 8)
            width: Math.max(0, (bar.scaffold.compact ? bar.width - 2 * x : actionRow.x - x - titleSlot.endGap))
            height: parent.height

            Text {
                objectName: "barTitle"
                anchors.fill: parent
                visible: !bar.scaffold.searching && !bar.titleWidget
                text: bar.scaffold.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: bar.scaffold.compact ? Text.AlignHCenter : Text.AlignLeft
                font: ThemeScope.fonts.font(bar.scaffold.smallTitle ? 6 : 3)
                color: ThemeScope.colors.onSurface
            }
            Item {
                anchors.fill: parent
                visible: !bar.scaffold.searching && bar.titleWidget !== null
                children: bar.titleWidget ? [bar.titleWidget] : []
            }
            // The search title takes the focus when it shows.
            SearchField {
                id: barField
                objectName: "barSearch"
                anchors.fill: parent
                decorated: false
                visible: bar.scaffold.searching
                text: bar.scaffold.searchText
                onEdited: text => bar.scaffold.searchEdited(text)
                onVisibleChanged: {
                    if (barField.visible)
                        barField.focusAndSelect();
                }
            }
        }

        // Actions.
        Row {
            id: actionRow
            objectName: "actionRow"
            anchors.right: parent.right
            anchors.rightMargin: bar.scaffold.edgeSpace
            anchors.verticalCenter: parent.verticalCenter
            spacing: 8
            opacity: 1 - bar.scaffold.sheetCover

            Repeater {
                model: bar.scaffold.actionRow
                delegate: Item {
                    id: slot
                    required property var modelData
                    required property int index
                    readonly property string kind: slot.modelData.kind
                    readonly property var buttons: slot.modelData.buttons
                    readonly property var blank: ({glyph: "", tooltip: "", loading: false, selected: false, enabled: false})
                    readonly property var first: slot.buttons.length > 0 ? slot.buttons[0] : slot.blank
                    readonly property var second: slot.buttons.length > 1 ? slot.buttons[1] : slot.blank
                    readonly property Item shown: slot.kind === "pill" ? pill
                                                : slot.kind === "extra" ? extraSlot
                                                : slot.kind === "overflow" ? overflow : single
                    implicitWidth: slot.shown.implicitWidth
                    implicitHeight: slot.shown.implicitHeight
                    width: implicitWidth
                    height: implicitHeight

                    TonalButtonGroup {
                        id: pill
                        visible: slot.kind === "pill"
                        size: TonalButtonTheme.Bar
                        AppBarActionButton {
                            action: slot.first
                            glass: bar.scaffold.glass
                            onClicked: bar.scaffold.press(slot.index, 0)
                        }
                        AppBarActionButton {
                            // A lone grouped action has the pill to itself.
                            visible: slot.buttons.length > 1
                            action: slot.second
                            glass: bar.scaffold.glass
                            onClicked: bar.scaffold.press(slot.index, 1)
                        }
                    }
                    ElasticButton {
                        id: single
                        visible: slot.kind === "single"
                        // A loading or disabled action does not swell under a press.
                        pressEnabled: slot.first.enabled === true
                        implicitWidth: one.implicitWidth
                        implicitHeight: one.implicitHeight
                        AppBarActionButton {
                            id: one
                            anchors.fill: parent
                            action: slot.first
                            glass: bar.scaffold.glass
                            onClicked: bar.scaffold.press(slot.index, 0)
                        }
                    }
                    ElasticButton {
                        id: overflow
                        objectName: slot.kind === "overflow" ? "overflowButton" : ""
                        visible: slot.kind === "overflow"
                        implicitWidth: more.implicitWidth
                        implicitHeight: more.implicitHeight
                        // The menu grows out of the button; a press carries
                        // on into it (slide onto a row, release to pick).
                        CommonPopupBox {
                            id: moreBox
                            objectName: slot.kind === "overflow" ? "overflowBox" : ""
                            anchors.fill: parent
                            Component.onCompleted: {
                                if (slot.kind === "overflow")
                                    bar.scaffold.bindOverflow(moreBox, slot.index);
                            }
                            KitButton {
                                id: more
                                anchors.fill: parent
                                kind: KitButton.Icon
                                Accessible.role: Accessible.Button
                                Accessible.name: slot.modelData.moreTooltip
                                onClicked: bar.scaffold.openOverflow(more, slot.index)
                                contentItem: GlyphIcon {
                                    glyph: "barMore"
                                    size: more.iconSize
                                    color: more.iconColor
                                }
                                ButtonTooltip {
                                    objectName: "moreTooltip"
                                    button: more
                                    text: slot.modelData.moreTooltip
                                }
                            }
                        }
                    }
                    ElasticButton {
                        id: extraSlot
                        readonly property Item control: slot.kind === "extra" ? bar.scaffold.trailingWidgets[slot.modelData.extra] : null
                        visible: slot.kind === "extra"
                        implicitWidth: extraSlot.control ? extraSlot.control.implicitWidth : 0
                        implicitHeight: extraSlot.control ? extraSlot.control.implicitHeight : 0
                        children: extraSlot.control ? [extraSlot.control] : []
                    }
                }
            }
        }
    }
}
