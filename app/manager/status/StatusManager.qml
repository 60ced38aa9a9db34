// The status manager: its content, with the notice column laid over it at
// the top right, newest first, below the overlay's top offset (or, when the
// notices would reach a shown screen's title or an open dialog's card, below
// the line it keeps clear, NoticeClearance, when they fit below it).
//
//   StatusManager { topOffset: overlayTop + safeTop; Navigator { root: true } }
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Manager

StatusManagerHost {
    id: root
    default property alias content: contentSlot.data
    // The overlay's top offset plus the window's top safe-area inset.
    property real topOffset: 0
    // The text scale of the notices (the system's); 0: the theme's.
    property real noticeTextScale: 0
    noticesBottom: root.topOffset + 8 + column.height

    Item {
        id: contentSlot
        anchors.fill: parent
    }

    // The notices keep the text scale given here (0: the theme's), not the
    // app's own: the app's text scale applies to the content below them.
    TextScaleScope {
        anchors.fill: parent
        z: 1
        textScaleOverride: root.noticeTextScale

        Column {
            id: column
            objectName: "noticeColumn"
            x: 12
            // Below what a shown screen keeps clear of (a welcome title, a
            // dialog's card), when lower and when the notices fit there;
            // else at their usual place.
            y: (root.clearance > root.topOffset && root.clearance + 16 + column.height <= root.height
                ? root.clearance : root.topOffset) + 8
            width: Math.max(0, root.width - 24)

            Repeater {
                model: root.model
                delegate: MessageCard {
                    manager: root
                    width: column.width
                    maxWidth: Math.min(500, column.width)
                }
            }
        }
    }
}
