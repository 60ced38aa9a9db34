// A round action of the map home: a 36-pixel circle in the card colour with
// an 18-pixel glyph in the primary colour and its tooltip on hover. It is
// the kit's button, so Tab stops on it with the focus ring standing off
// the circle, and Space or Return presses it.
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    id: action
    property string glyph
    property string tooltip
    property color circleColor: action.ThemeScope.colors.card
    property color glyphColor: action.ThemeScope.colors.primary
    // The kit button itself (what takes the focus).
    readonly property KitButton button: button
    signal tapped()
    width: 36
    height: 36

    KitButton {
        id: button
        objectName: "roundActionButton"
        anchors.fill: parent
        kind: KitButton.Filled
        fixedSide: action.width
        radius: 1000
        backgroundColor: action.circleColor
        onClicked: action.tapped()
        Accessible.role: Accessible.Button
        Accessible.name: action.tooltip
        contentItem: GlyphIcon {
            glyph: action.glyph
            size: 18
            color: action.glyphColor
        }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, button.hovered ? 0.12 : 0.06)
    }

    TooltipBubble {
        objectName: "roundActionTooltip"
        visible: button.hovered && action.tooltip.length > 0
        x: 0
        y: action.height + 6
        z: 10
        text: action.tooltip
    }
}
