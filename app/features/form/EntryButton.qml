// The round add or remove button in front of a form row: a circle with a
// plus ("Add") or a minus ("Remove"), with the kit's elastic press. Its
// tooltip shows half a second into a hover, above the button and over
// everything else in the window, and leaves at once.
import QtQuick
import Velnor.Ui
import Velnor.Forms

KitButton {
    id: root
    property bool isAdd: true
    readonly property string tooltip: root.isAdd ? AppLocalizations.add : AppLocalizations.remove

    kind: KitButton.Icon
    width: 36
    height: 36
    Accessible.role: Accessible.Button
    Accessible.name: root.tooltip
    contentItem: FormGlyphIcon {
        glyph: root.isAdd ? "entryAdd" : "entryRemove"
        size: 24
        color: root.isAdd ? root.ThemeScope.colors.primary : root.ThemeScope.colors.error
    }

    // The tooltip is placed above the button, from its left edge, when the
    // pointer comes onto it, and stays there while it fades out.
    onHoveredChanged: {
        if (!root.hovered || !tip.parent)
            return;
        const at = root.mapToItem(tip.parent, 0, 0);
        tip.x = at.x;
        tip.y = at.y - tip.height - 4;
    }

    TooltipBubble {
        id: tip
        objectName: "entryButtonTooltip"
        // Drawn in the window's own content, above the pages: the rows a
        // button sits in clip their content while they grow in, and a row
        // above would cover it.
        parent: root.Window.window ? root.Window.window.contentItem : root
        owner: root
        opacity: root.hovered ? 1 : 0
        visible: opacity > 0
        Behavior on opacity {
            enabled: !root.ThemeScope.reduceMotion
            SequentialAnimation {
                PauseAnimation { duration: root.hovered ? 500 : 0 }
                NumberAnimation { duration: 100 }
            }
        }
        z: 1000
        text: root.tooltip
    }
}
