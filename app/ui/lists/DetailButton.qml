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
        id: iconButton
        objectName: "detailButton"
        anchors.centerIn: parent
        kind: KitButton.Icon
        Accessible.role: Accessible.Button
        Accessible.name: root.tooltip
        onClicked: root.clicked()
        contentItem: ButtonLabel { button: iconButton; glyph: root.glyph }

        ButtonTooltip {
            objectName: "detailTooltip"
            button: iconButton
            text: root.tooltip
        }
    }
}
