// The tooltip of an icon button: the kit's bubble, shown half a second into
// a hover and gone at once when the pointer leaves. It is drawn in the
// window's own content, over everything else (rows clip what they hold and
// a row above would cover it), above the button when there is room and
// below it otherwise, always inside the window. A KitButton's hover shows
// it; another control gives its own.
//
//   KitButton { id: b; kind: KitButton.Icon; ButtonTooltip { button: b; text: "Clear search" } }
//   Item { id: c; HoverHandler { id: h }; ButtonTooltip { button: c; hovered: h.hovered; text: "Close" } }
import QtQuick
import Velnor.Ui

TooltipBubble {
    id: tip
    // The control it belongs to.
    required property Item button
    // Whether the pointer rests on the control.
    property bool hovered: (tip.button as KitButton)?.hovered ?? false

    parent: tip.button.Window.window ? tip.button.Window.window.contentItem : tip.button
    owner: tip.button
    opacity: tip.hovered && tip.text !== "" ? 1 : 0
    visible: opacity > 0
    z: 1000
    Behavior on opacity {
        enabled: !tip.button.ThemeScope.reduceMotion
        SequentialAnimation {
            PauseAnimation { duration: tip.hovered ? 500 : 0 }
            NumberAnimation { duration: 100 }
        }
    }

    // Placed when the pointer comes onto the button; it stays there while
    // it fades out.
    onHoveredChanged: {
        if (tip.hovered)
            tip.placeBeside(tip.button);
    }
}
