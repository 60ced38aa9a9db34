// A round action of the map home: a 36-pixel circle in the card colour with
// an 18-pixel glyph in the primary colour and its tooltip on hover.
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    id: action
    property string glyph
    property string tooltip
    property color circleColor: action.ThemeScope.colors.card
    property color glyphColor: action.ThemeScope.colors.primary
    signal tapped()
    width: 36
    height: 36
    Accessible.role: Accessible.Button
    Accessible.name: action.tooltip

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: action.circleColor
        border.width: 1
        border.color: Qt.rgba(0, 0, 0, hover.hovered ? 0.12 : 0.06)
    }
    GlyphIcon {
        anchors.centerIn: parent
        glyph: action.glyph
        size: 18
        color: action.glyphColor
    }
    HoverHandler { id: hover }
    TapHandler { onTapped: action.tapped() }

    Rectangle {
        objectName: "roundActionTooltip"
        visible: hover.hovered && action.tooltip.length > 0
        x: 0
        y: action.height + 6
        z: 10
        radius: 4
        width: tip.implicitWidth + 16
        height: tip.implicitHeight + 8
        color: action.ThemeScope.colors.inverseSurface
        EmojiText {
            id: tip
            anchors.centerIn: parent
            width: Math.min(implicitWidth, 280)
            text: action.tooltip
            font: action.ThemeScope.fonts.font(11)
            color: action.ThemeScope.colors.onInverseSurface
        }
    }
}
