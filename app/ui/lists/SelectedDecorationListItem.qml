// A selectable card row: a trailing check box showing `selected`; in
// selection mode a press toggles the selection, otherwise it is a press.
import QtQuick
import Velnor.Ui

DecorationListItem {
    id: root
    property bool selectionMode: false
    signal selectToggled()
    signal rowPressed()
    leftPadding: 16
    rightPadding: 0
    trailingItem: Item {
        implicitWidth: check.implicitWidth
        implicitHeight: check.implicitHeight
        CommonCheckBox {
            id: check
            objectName: "selectBox"
            anchors.fill: parent
            value: root.selected === true
            onToggled: root.selectToggled()
        }
    }
    onClicked: root.selectionMode ? root.selectToggled() : root.rowPressed()
}
