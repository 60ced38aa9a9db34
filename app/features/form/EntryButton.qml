// The round add or remove button in front of a form row: a circle with a
// plus ("Add") or a minus ("Remove"), with the kit's elastic press and the
// kit's button tooltip.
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

    ButtonTooltip {
        objectName: "entryButtonTooltip"
        button: root
        text: root.tooltip
    }
}
