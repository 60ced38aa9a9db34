// A control's tooltip: the kit's bubble below the control (its end edges
// aligned when the bubble is wider), appearing half a second into a hover
// and leaving at once. Placed inside the control:
//
//   KitButton { id: b; HoverTooltip { target: b; hovered: b.hovered; text: "Search" } }
import QtQuick
import Velnor.Ui

TooltipBubble {
    id: root
    required property Item target
    property bool hovered: false

    opacity: root.hovered && root.text.length > 0 ? 1 : 0
    visible: opacity > 0
    Behavior on opacity {
        enabled: !root.ThemeScope.reduceMotion
        SequentialAnimation {
            PauseAnimation { duration: root.hovered ? 500 : 0 }
            NumberAnimation { duration: 100 }
        }
    }
    z: 10
    y: root.target.height + 4
    x: Math.min(0, root.target.width - root.width)
}
