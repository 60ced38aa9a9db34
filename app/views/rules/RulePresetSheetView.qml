// The "Quick actions" sheet: the seven presets as one section, each with its
// icon, its label and the very rule lines it adds (monospaced, tertiary,
// plain text); a tap ticks or unticks a preset. Confirm shows only while
// something is ticked; it closes the sheet and then hands the rules over.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

CommonScaffold {
    id: root
    property RulePresetSheetModel model: null

    title: root.model ? root.model.title : ""
    confirmation: root.model && root.model.canConfirm ? root.confirmAction : null

    property BarAction confirmAction: BarAction {
        glyph: "success"
        tooltip: AppLocalizations.confirm
        onTriggered: {
            const model = root.model;
            Sheets.close(root);
            model.confirm();
        }
    }

    Flickable {
        id: scroller
        anchors.fill: parent
        topMargin: root.PageInsets.contentTopPadding
        bottomMargin: root.PageInsets.bottomInset + 16
        contentHeight: section.implicitHeight
        boundsBehavior: Flickable.StopAtBounds

        ListSection {
            id: section
            x: 16
            width: scroller.width - 32
            Repeater {
                model: root.model ? root.model.presets : []
                delegate: DecorationListItem {
                    id: preset
                    required property int index
                    required property var modelData
                    readonly property font lineFont: {
                        const base = preset.ThemeScope.fonts.font(10);
                        const spec = {family: "JetBrainsMono"};
                        if (base.pixelSize > 0)
                            spec.pixelSize = base.pixelSize;
                        else
                            spec.pointSize = base.pointSize;
                        return Qt.font(spec);
                    }
                    objectName: "preset" + preset.index
                    width: section.width
                    title: ""
                    // The label and the rule lines are drawn in the leading
                    // item; the row is read by them.
                    accessibleName: String(preset.modelData.label)
                    accessibleDescription: preset.modelData.lines.join("\n")
                    selected: preset.modelData.selected === true
                    onClicked: root.model.toggle(preset.index)
                    leadingItem: Item {
                        implicitWidth: section.width - preset.leftPadding - preset.gap - preset.tile.trailingWidth - preset.rightPadding
                        // The row's own padding: the lines fill the leading item.
                        implicitHeight: body.implicitHeight + 24
                        GlyphIcon {
                            id: icon
                            y: 14
                            glyph: preset.modelData.icon
                            size: 24
                            color: preset.ThemeScope.colors.primary
                        }
                        Column {
                            id: body
                            x: icon.width + 16
                            y: 12
                            width: parent.width - x
                            spacing: 2
                            EmojiText {
                                width: body.width
                                text: preset.modelData.label
                                maxLines: 2
                                font: preset.ThemeScope.fonts.font(7)
                                color: preset.ThemeScope.colors.onSurface
                            }
                            Repeater {
                                model: preset.modelData.lines
                                delegate: EmojiText {
                                    id: ruleLine
                                    required property string modelData
                                    width: body.width
                                    text: ruleLine.modelData
                                    font: preset.lineFont
                                    color: preset.ThemeScope.colors.tertiary
                                }
                            }
                        }
                    }
                    trailingItem: Item {
                        implicitWidth: 24
                        implicitHeight: 24
                        SelectionCheck {
                            visible: preset.modelData.selected === true
                        }
                    }
                }
            }
        }
    }
}
