// The brand mark: the shield glyph in the primary colour (or `color`).
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property real size: 64
    property color color: ThemeScope.colors.primary
    width: root.size
    height: root.size

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "shield"
        size: root.size * 0.6
        fill: 1
        color: root.color
    }
}
