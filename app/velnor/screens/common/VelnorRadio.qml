// The round selection mark, 22 wide: filled with the primary colour and a
// check when selected, an outline when not; changes fade over 180 ms.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property bool selected: false
    width: 22
    height: 22

    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: "transparent"
        border.width: 1.6
        border.color: ThemeScope.colors.outline
        opacity: root.selected ? 0 : 1
        Behavior on opacity { NumberAnimation { duration: 180 } }
    }
    Rectangle {
        anchors.fill: parent
        radius: width / 2
        color: ThemeScope.colors.primary
        opacity: root.selected ? 1 : 0
        Behavior on opacity { NumberAnimation { duration: 180 } }
        GlyphIcon {
            anchors.centerIn: parent
            glyph: "selectionCheck"
            size: 15.4
            color: ThemeScope.colors.onPrimary
        }
    }
}
