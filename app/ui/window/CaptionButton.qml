// One caption button of the window header: 46 by 32, square, the icon in
// the on-surface colour; the close button turns the error colour while
// hovered or pressed. Its tooltip, the kit's, shows below it after a short
// hover.
// Assistive technology reads it as a button named by its tooltip, and its
// press action does what a click does.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string tooltip: ""
    property bool closeButton: false
    property alias icon: iconSlot.data
    readonly property bool hovered: hover.hovered
    readonly property bool pressed: tap.pressed
    readonly property bool alert: root.closeButton && (root.hovered || root.pressed)
    readonly property color foreground: root.alert ? root.ThemeScope.colors.onError : root.ThemeScope.colors.onSurface
    signal clicked()

    width: 46
    height: 32

    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip
    Accessible.onPressAction: root.clicked()

    Rectangle {
        anchors.fill: parent
        color: root.alert ? root.ThemeScope.colors.error
                          : root.hovered ? Qt.rgba(root.ThemeScope.colors.onSurface.r, root.ThemeScope.colors.onSurface.g,
                                                   root.ThemeScope.colors.onSurface.b, root.pressed ? 0.12 : 0.08)
                                         : "transparent"
    }
    Rectangle {
        // The close button's press highlight: on-error at 12 %.
        anchors.fill: parent
        visible: root.closeButton && root.pressed
        color: Qt.rgba(root.ThemeScope.colors.onError.r, root.ThemeScope.colors.onError.g,
                       root.ThemeScope.colors.onError.b, 0.12)
    }
    Item {
        id: iconSlot
        anchors.centerIn: parent
        width: 16
        height: 16
    }

    HoverHandler { id: hover }
    TapHandler {
        id: tap
        onTapped: root.clicked()
    }
    ButtonTooltip {
        objectName: "captionTooltip"
        button: root
        hovered: root.hovered
        text: root.tooltip
    }
}
