// The kit's scroll bar over a vertical list's end edge. The app-wide scroll
// behaviour (BaseScrollBehavior) places one inside every vertical list, so
// screens never place it themselves; placed beside its list it follows the
// list's place (never on a horizontal list; on a touch platform only under
// the show-bar behaviour). The thumb is a thin capsule while the list
// scrolls, thicker and darker while hovered or dragged, and hidden while the
// snap sheet around the list is lower than its top stop. Its track keeps
// clear of the floating bar over the list.
//
//   CommonScrollBar { flickable: list }
import QtQuick
import Velnor.Ui

ScrollBarTrack {
    id: bar
    readonly property Item thumb: thumb

    // Inside its list (placed by the scroll behaviour) or beside it.
    readonly property bool inside: bar.flickable !== null && bar.parent === bar.flickable
    width: 16
    x: !bar.flickable ? 0 : (bar.inside ? 0 : bar.flickable.x) + bar.flickable.width - bar.width
    y: !bar.flickable ? 0 : (bar.inside ? 0 : bar.flickable.y) + bar.clearance
    height: bar.flickable ? Math.max(0, bar.flickable.height - bar.clearance - bar.bottomInset) : 0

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
