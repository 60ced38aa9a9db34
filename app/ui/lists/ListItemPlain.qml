// A ListItem outside any section: a plain tile that takes the tap.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    // The ListItem this row shows (a var: the two types refer to each other).
    property var owner: null
    objectName: "row"
    kind: KitButton.Text
    radius: 0
    fillContent: true
    implicitHeight: tile.implicitHeight
    // The row's button is read by its texts.
    Accessible.role: Accessible.Button
    Accessible.name: tile.title
    Accessible.description: tile.subtitle
    onClicked: if (root.owner) root.owner.tap()
    contentItem: ListTile {
        id: tile
        title: root.owner ? root.owner.title : ""
        subtitle: root.owner ? root.owner.subtitle : ""
        leadingItem: root.owner ? root.owner.leadingItem : null
        trailingItem: root.owner ? root.owner.formTrailing : null
        leftPadding: root.owner ? root.owner.leftPadding : 16
        rightPadding: root.owner ? root.owner.rightPadding : 16
    }
}
