// The kit's switch: a pill track with a round thumb that slides to the end
// while on. The value passes through: a click (or Space / Enter with the
// focus on it) asks for the other value through `toggled`.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    property bool value: false
    signal toggled(bool value)

    readonly property var colors: root.ThemeScope.colors
    kind: KitButton.Icon
    selected: root.value
    onClicked: root.toggled(!root.value)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: root.value

    contentItem: Item {
        implicitWidth: 52
        implicitHeight: 32

        Rectangle {
            id: track
            objectName: "switchTrack"
            anchors.fill: parent
            radius: height / 2
            antialiasing: true
            color: root.value ? root.colors.primary : root.colors.surfaceContainerHighest
            border.width: root.value ? 0 : 2
            border.color: root.colors.outline
            opacity: root.enabled ? 1 : 0.38
            Behavior on color { ColorAnimation { duration: root.ThemeScope.reduceMotion ? 0 : 150 } }
        }

        Rectangle {
            id: thumb
            objectName: "switchThumb"
            readonly property real side: root.value ? 24 : (root.down ? 28 : 16)
            width: side
            height: side
            radius: side / 2
            antialiasing: true
            anchors.verticalCenter: parent.verticalCenter
            x: root.value ? parent.width - 4 - side : 8 - (side - 16) / 2
            color: root.value ? root.colors.onPrimary : root.colors.outline
            Behavior on x { NumberAnimation { duration: root.ThemeScope.reduceMotion ? 0 : 150 } }
        }
    }
}
