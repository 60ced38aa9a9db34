// A ListItem inside a section: its DecorationListItem, in a position scope
// that repeats the row's place (so a row that flies in its container
// transform keeps its corners).
import QtQuick
import Velnor.Ui

ItemPositionProvider {
    id: root
    // The ListItem this row shows (a var: the two types refer to each other).
    property var owner: null
    position: root.owner ? root.owner.position : ItemPosition.Middle
    implicitHeight: row.implicitHeight

    DecorationListItem {
        id: row
        objectName: "row"
        width: root.width
        height: implicitHeight
        title: root.owner ? root.owner.title : ""
        subtitle: root.owner ? root.owner.subtitle : ""
        leadingItem: root.owner ? root.owner.leadingItem : null
        trailingItem: root.owner ? root.owner.formTrailing : null
        leftPadding: root.owner ? root.owner.leftPadding : 16
        rightPadding: root.owner ? root.owner.rightPadding : 16
        onClicked: if (root.owner) root.owner.tap()
    }
}
