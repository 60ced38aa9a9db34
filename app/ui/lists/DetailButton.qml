// A small trailing action of a row: a 48 by 48 box around an icon button
// (the edit pencil in the screens) with its tooltip: the button's name, and
// shown half a second into a hover, above the button and over everything
// else in the window; it leaves at once.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string glyph: "editPencil"
    property string tooltip: ""
    signal clicked()
    implicitWidth: 48
    implicitHeight: 48

    KitButton {
        id: button
        objectName: "detailButton"
        anchors.centerIn: parent
        kind: KitButton.Icon
        Accessible.role: Accessible.Button
        Accessible.name: root.tooltip
        onClicked: root.clicked()
        contentItem: ButtonLabel { button: button; glyph: root.glyph }

        // Placed above the button, centred on it, when the pointer comes
        // onto it; it stays there while it fades out.
        onHoveredChanged: {
            if (!button.hovered || !tip.parent)
                return;
            const at = button.mapToItem(tip.parent, button.width / 2, 0);
            tip.x = Math.max(0, Math.min(at.x - tip.width / 2, tip.parent.width - tip.width));
            tip.y = at.y - tip.height - 4;
        }
    }

    TooltipBubble {
        id: tip
        objectName: "detailTooltip"
        // Drawn in the window's own content: the row's card clips, and the
        // row above would cover it.
        parent: root.Window.window ? root.Window.window.contentItem : root
        owner: root
        opacity: button.hovered && root.tooltip !== "" ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !root.ThemeScope.reduceMotion
            SequentialAnimation {
                PauseAnimation { duration: button.hovered ? 500 : 0 }
                NumberAnimation { duration: 100 }
            }
        }
        z: 1000
        text: root.tooltip
    }
}
