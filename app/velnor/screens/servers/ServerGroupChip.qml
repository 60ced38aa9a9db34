// A choice chip of the server list: the group's name on one line (cut with
// an ellipsis beyond 220), filled with the primary colour when chosen and
// outlined otherwise. The name is drawn as plain text.
import QtQuick
import Velnor.Ui
import Velnor.Home

Rectangle {
    id: chip
    property string label
    property bool chosen: false
    signal picked()

    implicitWidth: Math.min(220, label.implicitWidth) + 28
    implicitHeight: 34
    radius: height / 2
    color: chip.chosen ? chip.ThemeScope.colors.primary : "transparent"
    border.width: chip.chosen ? 0 : 1
    border.color: chip.ThemeScope.colors.outlineVariant
    Accessible.role: Accessible.RadioButton
    Accessible.name: chip.label
    Accessible.checked: chip.chosen

    EmojiText {
        id: label
        x: 14
        width: chip.width - 28
        anchors.verticalCenter: parent.verticalCenter
        text: chip.label
        font: chip.ThemeScope.fonts.font(10, chip.chosen)
        color: chip.chosen ? chip.ThemeScope.colors.onPrimary : chip.ThemeScope.colors.onSurfaceVariant
    }
    TapHandler {
        onTapped: chip.picked()
    }
}
