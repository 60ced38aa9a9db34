// The round add or remove button in front of a form row: a circle with a
// plus ("Add") or a minus ("Remove"), a compact icon button in the kit's
// small-icon-button theme (its colours and size from that theme), under the
// kit's elastic press, with the kit's button tooltip.
import QtQuick
import Velnor.Ui
import Velnor.Forms

ElasticButton {
    id: root
    property bool isAdd: true
    readonly property string tooltip: root.isAdd ? AppLocalizations.add : AppLocalizations.remove
    readonly property alias button: button
    signal clicked()

    implicitWidth: button.implicitWidth
    implicitHeight: button.implicitHeight
    // A disabled button does not swell under a press.
    pressEnabled: root.enabled

    CommonMinIconButtonTheme {
        anchors.fill: parent

        KitButton {
            id: button
            objectName: "entryButton"
            kind: KitButton.Icon
            anchors.fill: parent
            Accessible.role: Accessible.Button
            Accessible.name: root.tooltip
            contentItem: FormGlyphIcon {
                glyph: root.isAdd ? "entryAdd" : "entryRemove"
                size: 24
                color: button.iconColor
            }
            onClicked: root.clicked()
        }
    }

    ButtonTooltip {
        objectName: "entryButtonTooltip"
        button: button
        text: root.tooltip
    }
}
