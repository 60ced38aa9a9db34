// The band of three waves along the welcome header's lower edge, back to
// front; the front wave is in `color` (the panel below), so the header ends
// in a wavy edge. Static: drawn again only when its size or colour changes.
pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Shapes
import Velnor.Ui
import Velnor.Account

Shape {
    id: root
    property color color: "white"
    readonly property VelnorWelcomePanelModel panel: VelnorWelcomePanelModel {}

    height: 56
    layer.enabled: true
    layer.samples: 4

    ShapePath {
        strokeColor: "transparent"
        fillColor: Qt.rgba(1, 1, 1, 0.18)
        PathPolyline { path: root.panel.waveOutline(0, root.width, root.height) }
    }
    ShapePath {
        strokeColor: "transparent"
        fillColor: Qt.rgba(1, 1, 1, 0.32)
        PathPolyline { path: root.panel.waveOutline(1, root.width, root.height) }
    }
    ShapePath {
        strokeColor: "transparent"
        fillColor: root.color
        PathPolyline { path: root.panel.waveOutline(2, root.width, root.height) }
    }
}
