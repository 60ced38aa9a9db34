// An indeterminate linear progress bar: a thin track in the primary colour
// with two bars that sweep across it.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property color color: ThemeScope.colors.primary
    property real phase

    implicitHeight: 4
    clip: true

    Rectangle {
        anchors.fill: parent
        color: Qt.rgba(root.color.r, root.color.g, root.color.b, 0.24)
    }
    // The long bar leads, the short one follows; both leave at the end.
    Rectangle {
        x: root.width * (-0.4 + 1.6 * Math.min(1, root.phase / 0.75))
        width: root.width * 0.4
        height: root.height
        color: root.color
    }
    Rectangle {
        x: root.width * (-0.2 + 1.4 * Math.max(0, (root.phase - 0.45) / 0.55))
        width: root.width * 0.2
        height: root.height
        color: root.color
    }

    NumberAnimation on phase {
        from: 0
        to: 1
        duration: 1800
        loops: Animation.Infinite
        // Still while hidden, or while its window is (in the tray).
        running: root.visible && root.Window.visibility !== Window.Hidden
                 && root.Window.visibility !== Window.Minimized
    }
}
