// The kit's scroll bar: place it over a vertical list's end edge (on a touch
// platform it shows only in a compact sheet's page; never on a horizontal
// list). The thumb
// is a thin capsule while the list scrolls, thicker and darker while hovered
// or dragged, and hidden while the snap sheet around the list is lower than
// its top stop.
//
//   CommonScrollBar { flickable: list }
import QtQuick
import Velnor.Ui

ScrollBarTrack {
    id: bar
    property real emphasis: bar.emphasized ? 1 : 0
    property real presence: bar.sheetHidden ? 0 : 1
    readonly property Item thumb: thumb

    platform: Qt.platform.os
    width: 16
    x: bar.flickable ? bar.flickable.x + bar.flickable.width - width : 0
    y: bar.flickable ? bar.flickable.y + bar.clearance : 0
    height: bar.flickable ? Math.max(0, bar.flickable.height - bar.clearance) : 0

    Behavior on emphasis {
        NumberAnimation {
            duration: bar.ThemeScope.reduceMotion ? 0 : 120
            easing.type: Easing.Bezier
            easing.bezierCurve: [0, 0, 0.58, 1, 1, 1]
        }
    }
    Behavior on presence {
        NumberAnimation { duration: bar.ThemeScope.reduceMotion ? 0 : 250 }
    }

    Rectangle {
        id: thumb
        objectName: "thumb"
        readonly property real thickness: bar.thumbThickness(bar.emphasis)
        x: bar.width - thickness - 2
        y: bar.thumbY
        width: thickness
        height: bar.thumbLength
        radius: thickness / 2
        color: bar.thumbColor(bar.ThemeScope.colors.onSurface, bar.ThemeScope.colors.dark, bar.emphasis, bar.presence)
        visible: bar.shown && bar.scrollable
        opacity: bar.active ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: bar.ThemeScope.reduceMotion ? 0 : 250 }
        }
    }
}
