// A small trailing action of a row: a 48 by 48 box around an icon button
// (the edit pencil in the screens) with its tooltip.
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
        anchors.centerIn: parent
        kind: KitButton.Icon
        Accessible.name: root.tooltip
        onClicked: root.clicked()
        contentItem: ButtonLabel { button: button; glyph: root.glyph }
    }
}
