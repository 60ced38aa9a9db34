// The drag handle of a sortable row: a 48 by 48 target around a 40 by 40
// circle that tints while focused (0.12) or grabbed by the keys (0.16), and
// the handle glyph, in the primary colour while grabbed (a row dragged by
// the pointer shows its lift instead). A drag starts as soon as the
// pointer moves on it; Space or a select key grabs it, the arrow keys then
// move the row, Escape drops it.
import QtQuick
import Velnor.Ui

SortHandleInput {
    id: root
    implicitWidth: 48
    implicitHeight: 48
    Accessible.role: Accessible.Button
    Accessible.name: UiLocalizations.sort

    readonly property var colors: root.ThemeScope.colors
    readonly property real tint: root.grabbed ? 0.16 : (root.focused ? 0.12 : 0)

    Rectangle {
        objectName: "handleCircle"
        anchors.centerIn: parent
        width: 40
        height: 40
        radius: 20
        antialiasing: true
        color: Qt.rgba(root.colors.onSurface.r, root.colors.onSurface.g, root.colors.onSurface.b, root.tint)
        Behavior on color { ColorAnimation { duration: root.ThemeScope.reduceMotion ? 0 : 200 } }
    }

    GlyphIcon {
        anchors.centerIn: parent
        glyph: "sortHandle"
        size: 24
        color: root.grabbed ? root.colors.primary : root.colors.onSurfaceVariant
    }
}
