// The innermost layer around the app's content on the desktop: the content
// below a 32-pixel band, the window header laid over the top edge across the
// full width, last so that its buttons' tooltips show over the content. The
// header's close button asks to close with exit allowed.
//
//   WindowHeaderContainer { translucent: windowBlur && !mobileView; Navigator { root: true } }
import QtQuick
import Velnor.Ui
import Velnor.Manager

Item {
    id: root
    default property alias content: contentSlot.data
    // Half-transparent header over a translucent window background.
    property bool translucent: false
    readonly property int headerHeight: 32
    signal closeRequested(bool allowExit)

    // Tooltips of the content keep clear of the header's buttons.
    TooltipArea {
        id: contentSlot
        objectName: "headerContent"
        anchors.fill: parent
        anchors.topMargin: root.headerHeight
    }
    WindowHeader {
        objectName: "windowHeader"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        translucent: root.translucent
        onCloseRequested: root.closeRequested(true)
    }
}
