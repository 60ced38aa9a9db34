// A node's country as a round badge: the code in bold on a 14 % tint of the
// palette colour, or a globe in the primary colour for a name without a
// country (or no name).
import QtQuick
import Velnor.Ui
import Velnor.Home

Item {
    id: badge
    // The node's name; empty for none.
    property string name
    property real diameter: 36
    readonly property string code: VelnorNodes.countryCode(name)
    readonly property color tint: VelnorNodes.badgeColor(name, badge.ThemeScope.colors.primary)
    width: diameter
    height: diameter

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: Qt.rgba(badge.tint.r, badge.tint.g, badge.tint.b, 0.14)
    }
    GlyphIcon {
        anchors.centerIn: parent
        visible: badge.code === ""
        glyph: "globe"
        size: badge.diameter * 0.55
        color: badge.tint
    }
    Text {
        anchors.centerIn: parent
        visible: badge.code !== ""
        text: badge.code
        textFormat: Text.PlainText
        color: badge.tint
        font.pixelSize: badge.diameter * 0.34
        font.weight: Font.Bold
        lineHeightMode: Text.FixedHeight
        lineHeight: badge.diameter * 0.4
        verticalAlignment: Text.AlignVCenter
        horizontalAlignment: Text.AlignHCenter
    }
}
