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
    readonly property Item searchField: titleLoader.item as SearchField

    function focusSearch() {
        const field = titleLoader.item as SearchField;
        if (field)
            field.focusAndSelect();
    }

    height: bar.scaffold.compact ? 48 : 72

    TonalButtonTheme {
        anchors.fill: parent
        size: TonalButtonTheme.Bar
        useGlass: bar.scaffold.glass

        // Leading.
        ElasticButton {
            id: leading
            objectName: "barLeading"
            readonly property bool shown: bar.scaffold.leading !== "none"
            readonly property bool hidden: bar.scaffold.sorting && !bar.scaffold.searching
            x: bar.scaffold.edgeSpace
            anchors.verticalCenter: parent.verticalCenter
            width: shown ? leadingButton.implicitWidth : 0
            height: leadingButton.implicitHeight
            visible: shown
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
                Accessible.name: bar.scaffold.leading === "close" ? AppLocalizations.close : AppLocalizations.back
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
            }
        }

        // Title.
        Item {
            id: titleSlot
            readonly property real start: leading.shown ? leading.x + leading.width + bar.scaffold.edgeSpace
                                                        : bar.scaffold.edgeSpace
            x: bar.scaffold.compact ? Math.max(start, actionRow.width + bar.scaffold.edgeSpace) : start
            width: Math.max(0, (bar.scaffold.compact ? bar.width - 2 * x : actionRow.x - x - (bar.scaffold.searching ? 0 : 8)))
            height: parent.height

            Loader {
                id: titleLoader
                anchors.fill: parent
                sourceComponent: bar.scaffold.searching ? searchTitle : (bar.titleWidget ? widgetTitle : textTitle)
            }
        }

        Component {
            id: textTitle
            Text {
                objectName: "barTitle"
                text: bar.scaffold.title
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                verticalAlignment: Text.AlignVCenter
                horizontalAlignment: bar.scaffold.compact ? Text.AlignHCenter : Text.AlignLeft
                font: ThemeScope.fonts.font(bar.scaffold.smallTitle ? 6 : 3, true)
                color: ThemeScope.colors.onSurface
            }
        }
        Component {
            id: widgetTitle
            Item {
                children: [bar.titleWidget]
            }
        }
        Component {
            id: searchTitle
            SearchField {
                id: barField
                decorated: false
                text: bar.scaffold.searchText
                onEdited: text => bar.scaffold.searchEdited(text)
                Component.onCompleted: barField.focusAndSelect()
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
                delegate: Loader {
                    id: slot
                    required property var modelData
                    required property int index
                    sourceComponent: slot.modelData.kind === "pill" ? pill
                                   : slot.modelData.kind === "extra" ? extra
                                   : slot.modelData.kind === "overflow" ? overflow : single
                    Component {
                        id: pill
                        TonalButtonGroup {
                            size: TonalButtonTheme.Bar
                            AppBarActionButton {
                                action: slot.modelData.buttons[0]
                                glass: bar.scaffold.glass
                                onClicked: bar.scaffold.press(slot.index, 0)
                            }
                            AppBarActionButton {
                                action: slot.modelData.buttons[1]
                                glass: bar.scaffold.glass
                                onClicked: bar.scaffold.press(slot.index, 1)
                            }
                        }
                    }
                    Component {
                        id: single
                        ElasticButton {
                            implicitWidth: one.implicitWidth
                            implicitHeight: one.implicitHeight
                            AppBarActionButton {
                                id: one
                                anchors.fill: parent
                                action: slot.modelData.buttons[0]
                                glass: bar.scaffold.glass
                                onClicked: bar.scaffold.press(slot.index, 0)
                            }
                        }
                    }
                    Component {
                        id: overflow
                        ElasticButton {
                            objectName: "overflowButton"
                            implicitWidth: more.implicitWidth
                            implicitHeight: more.implicitHeight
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
                            }
                        }
                    }
                    Component {
                        id: extra
                        ElasticButton {
                            id: extraSlot
                            readonly property Item control: bar.scaffold.trailingWidgets[slot.modelData.extra]
                            implicitWidth: extraSlot.control ? extraSlot.control.implicitWidth : 0
                            implicitHeight: extraSlot.control ? extraSlot.control.implicitHeight : 0
                            children: extraSlot.control ? [extraSlot.control] : []
                        }
                    }
                }
            }
        }
    }
}
