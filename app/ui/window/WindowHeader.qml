// The window's own title bar, 32 high across the top: a drag area (double
// click maximises or restores, leaves full screen first) and the pin,
// minimise, maximise or restore, and close buttons at the right end, and a
// divider along its bottom edge. It is half transparent over a translucent
// window background.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property bool translucent: false
    readonly property WindowHeaderController controller: WindowHeaderController {
        id: controller
        onCloseRequested: root.closeRequested()
    }
    signal closeRequested()

    height: 32
    z: 100

    Rectangle {
        id: bar
        objectName: "headerBar"
        anchors.fill: parent
        readonly property color chrome: root.ThemeScope.colors.chrome
        color: root.translucent ? Qt.rgba(bar.chrome.r, bar.chrome.g, bar.chrome.b, 0.5) : bar.chrome
        Rectangle {
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 1
            color: root.ThemeScope.colors.divider
        }
        DragHandler {
            target: null
            onActiveChanged: if (active) controller.startDragging()
        }
        TapHandler {
            onDoubleTapped: controller.toggleMaximized()
        }
    }

    Row {
        objectName: "captionButtons"
        anchors.right: parent.right
        height: parent.height

        CaptionButton {
            id: pin
            objectName: "pinButton"
            tooltip: controller.pinned ? AppLocalizations.unpinWindow : AppLocalizations.pinWindow
            onClicked: controller.togglePin()
            icon: AnimatedGlyph {
                glyph: "pin"
                size: 16
                filled: controller.pinned
                color: pin.foreground
            }
        }
        CaptionButton {
            id: minimize
            objectName: "minimizeButton"
            tooltip: AppLocalizations.minimize
            onClicked: controller.minimize()
            icon: CaptionIcon { kind: 0; width: 16; height: 16; color: minimize.foreground }
        }
        CaptionButton {
            id: maximize
            objectName: "maximizeButton"
            readonly property bool restores: controller.fullScreen || controller.maximized
            tooltip: controller.fullScreen ? AppLocalizations.exitFullScreen
                                           : controller.maximized ? AppLocalizations.unmaximize : AppLocalizations.maximize
            onClicked: controller.toggleMaximized()
            icon: CaptionIcon { kind: maximize.restores ? 2 : 1; width: 16; height: 16; color: maximize.foreground }
        }
        CaptionButton {
            id: close
            objectName: "closeButton"
            closeButton: true
            tooltip: AppLocalizations.close
            onClicked: controller.close()
            icon: CaptionIcon { kind: 3; width: 16; height: 16; color: close.foreground }
        }
    }
}
