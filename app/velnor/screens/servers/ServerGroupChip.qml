// A choice chip of the server list: the group's name on one line (cut with
// an ellipsis beyond 220), filled with the primary colour when chosen and
// outlined otherwise. The chip is a button: a Tab stop with the kit's focus
// ring, chosen by a click, Space or Return, and read as a radio button that
// is checked while its group is shown. The name is drawn as plain text.
import QtQuick
import Velnor.Ui
import Velnor.Home

Rectangle {
    id: chip
    property string label
    property bool chosen: false
    signal picked()
    // The chip took the keyboard focus.
    signal focused()

    implicitWidth: Math.min(220, label.implicitWidth) + 28
    implicitHeight: 34
    radius: height / 2
    color: "transparent"
    border.width: chip.chosen ? 0 : 1
    border.color: chip.ThemeScope.colors.outlineVariant

    KitButton {
        id: button
        objectName: "serverGroupChipButton"
        anchors.fill: parent
        kind: KitButton.Text
        radius: height / 2
        fillContent: true
        // The chip row clips at the chips' edges: the ring keeps inside.
        ringInside: true
        backgroundColor: chip.chosen ? chip.ThemeScope.colors.primary : "transparent"
        foregroundColor: chip.chosen ? chip.ThemeScope.colors.onPrimary : chip.ThemeScope.colors.onSurfaceVariant
        onClicked: chip.picked()
        onActiveFocusChanged: if (button.activeFocus) chip.focused()
        Accessible.role: Accessible.RadioButton
        Accessible.name: chip.label
        Accessible.checkable: true
        Accessible.checked: chip.chosen
        contentItem: Item {
            EmojiText {
                id: label
                x: 14 - (chip.width - parent.width) / 2
                width: chip.width - 28
                anchors.verticalCenter: parent.verticalCenter
                text: chip.label
                font: chip.ThemeScope.fonts.font(10, chip.chosen)
                color: chip.chosen ? chip.ThemeScope.colors.onPrimary : chip.ThemeScope.colors.onSurfaceVariant
            }
        }
    }
}
