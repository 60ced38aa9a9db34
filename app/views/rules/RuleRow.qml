// One added rule: the action's name and, below it, the payload on the left
// (monospaced, cut with an ellipsis and a tooltip), the target on the right
// in the colour of its kind, after an info button when the rule is invalid;
// an invalid rule's row is drawn in the error style. The check box and, while
// selecting, a tap toggle the selection; otherwise a tap edits. Every text
// is plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Settings

SelectedDecorationListItem {
    id: row
    // {id, action, payload, target, colorRole, invalid, selected, spoken}
    property var rule: ({})
    signal infoClicked()

    readonly property var colors: row.ThemeScope.colors
    readonly property font labelFont: row.mono(row.ThemeScope.fonts.font(7), Font.Medium)
    readonly property font payloadFont: row.mono(row.ThemeScope.fonts.font(9), Font.Normal)
    readonly property font targetFont: row.mono(row.ThemeScope.fonts.font(9), Font.DemiBold)
    readonly property color labelColor: row.error ? row.colors.onErrorContainer : row.colors.onSurface
    readonly property color targetColor: {
        switch (row.rule.colorRole) {
        case "success": return row.colors.success;
        case "warning": return row.colors.warning;
        case "tertiary": return row.colors.tertiary;
        }
        return row.colors.error;
    }
    // The room between the paddings, the gap and the check box.
    readonly property real contentWidth: Math.max(0, row.width - row.leftPadding - row.gap - row.tile.trailingWidth - row.rightPadding)

    // A slot's font in the monospaced family, at the slot's size.
    function mono(base: font, weight: int): font {
        const spec = {family: "JetBrainsMono", weight: weight};
        if (base.pixelSize > 0)
            spec.pixelSize = base.pixelSize;
        else
            spec.pointSize = base.pointSize;
        return Qt.font(spec);
    }

    title: ""
    // The row's texts live in its own content: the button is read by the
    // action and the target, then the payload.
    accessibleName: row.rule.spoken || ""
    accessibleDescription: row.rule.payload || ""
    selected: row.rule.selected === true
    error: row.rule.invalid === true

    // The row's content is its title: the line below the row starts where
    // the content starts.
    leadingItem: ListRowSeparatorStart {
        implicitWidth: row.contentWidth
        implicitHeight: content.implicitHeight

        Item {
            id: content
            width: parent.width
            height: parent.height
            implicitHeight: label.implicitHeight
            // The target column: at most the room the action's name leaves, kept
            // between 0.3 and 0.5 of the width.
            readonly property real targetMax: Math.min(0.5 * content.width,
                                                       Math.max(0.3 * content.width, content.width - 16 - actionMeasure.advanceWidth))

            TextMetrics {
                id: actionMeasure
                font: actionText.font
                text: row.rule.action || ""
            }

            Column {
                id: label
                width: content.width - 16 - side.width
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2
                TooltipText {
                    id: actionText
                    objectName: "ruleAction"
                    width: label.width
                    height: row.ThemeScope.fonts.lineHeight(7)
                    text: row.rule.action || ""
                    font: row.labelFont
                    color: row.labelColor
                }
                TooltipText {
                    id: payloadText
                    objectName: "rulePayload"
                    visible: payloadText.text !== ""
                    width: label.width
                    height: row.ThemeScope.fonts.lineHeight(9)
                    text: row.rule.payload || ""
                    font: row.payloadFont
                    color: Qt.rgba(row.labelColor.r, row.labelColor.g, row.labelColor.b, 0.6)
                }
            }

            Row {
                id: side
                anchors.right: parent.right
                anchors.verticalCenter: parent.verticalCenter
                spacing: 2

                Item {
                    visible: row.error
                    width: 28
                    height: 28
                    anchors.verticalCenter: parent.verticalCenter
                    KitButton {
                        id: infoButton
                        objectName: "infoButton"
                        anchors.centerIn: parent
                        kind: KitButton.Icon
                        Accessible.name: AppLocalizations.tip
                        onClicked: row.infoClicked()
                        contentItem: GlyphIcon { glyph: "info"; size: 16 * ListMetrics.adaptiveScale(row.ThemeScope.textScale); color: row.colors.error }
                        ButtonTooltip {
                            objectName: "infoTooltip"
                            button: infoButton
                            text: AppLocalizations.tip
                        }
                    }
                }
                TooltipText {
                    id: targetText
                    objectName: "ruleTarget"
                    visible: targetText.text !== ""
                    anchors.verticalCenter: parent.verticalCenter
                    width: Math.min(targetMeasure.advanceWidth + 2, Math.max(0, content.targetMax - (row.error ? 30 : 0)))
                    height: row.ThemeScope.fonts.lineHeight(9)
                    text: row.rule.target || ""
                    font: row.targetFont
                    color: row.targetColor
                }
                TextMetrics {
                    id: targetMeasure
                    font: targetText.font
                    text: targetText.text
                }
            }
        }
    }
}
