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
    readonly property Item thumb: thumb

    width: 16
    x: bar.flickable ? bar.flickable.x + bar.flickable.width - bar.width : 0
    y: bar.flickable ? bar.flickable.y + bar.clearance : 0
    height: bar.flickable ? Math.max(0, bar.flickable.height - bar.clearance) : 0

    Rectangle {
        id: thumb
        objectName: "thumb"
        readonly property real thickness: bar.thumbThickness(bar.emphasis)
        x: bar.width - thumb.thickness - 2
        y: bar.thumbY
        width: thumb.thickness
        height: bar.thumbLength
        radius: thumb.thickness / 2
        color: bar.thumbColor(bar.ThemeScope.colors.onSurface, bar.ThemeScope.colors.dark, bar.emphasis, bar.presence)
        visible: bar.shown && bar.scrollable
        opacity: bar.active ? 1 : 0
        Behavior on opacity {
            NumberAnimation { duration: bar.ThemeScope.reduceMotion ? 0 : 250 }
        }
    }
}
