// The kit's check box: a circle, two states, a padded tap target. The value
// and the change handler pass through: clicking asks for the other value.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    property bool value: false
    signal toggled(bool value)

    readonly property var colors: root.ThemeScope.colors
    readonly property color markColor: !enabled ? Qt.rgba(colors.onSurface.r, colors.onSurface.g, colors.onSurface.b, 0.38)
                                                : value ? colors.primary : colors.onSurfaceVariant
    kind: KitButton.Icon
    selected: root.value
    onClicked: root.toggled(!root.value)
    Accessible.role: Accessible.CheckBox
    Accessible.checkable: true
    Accessible.checked: root.value

    contentItem: Item {
        implicitWidth: 24
        implicitHeight: 24

        Rectangle {
            objectName: "checkCircle"
            anchors.centerIn: parent
            width: 20
            height: 20
            radius: 10
            antialiasing: true
            color: root.value ? root.markColor : "transparent"
            border.width: root.value ? 0 : 2
            border.color: root.markColor
        }

        GlyphIcon {
            anchors.centerIn: parent
            visible: root.value
            glyph: "selectionCheck"
            size: 16
            fill: 1
            color: root.enabled ? root.colors.onPrimary : root.colors.surface
        }
    }
}
