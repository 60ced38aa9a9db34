// The bar of a page shown in a compact sheet: a drag handle (bottom sheets)
// or a 10 px spacer (form sheets) above the page's bar, and 10 px below it.
//
//   SheetToolBar { showDragHandle: true; PageBar { ... } }
import QtQuick
import Velnor.Ui

Column {
    id: toolBar

    property bool showDragHandle: true
    default property alias bar: slot.data
    // Where the bar stands (a bar made elsewhere may be moved in here).
    readonly property Item barSlot: slot

    SheetDragHandle {
        width: toolBar.width
        visible: toolBar.showDragHandle
    }
    Item {
        width: toolBar.width
        height: 10
        visible: !toolBar.showDragHandle
    }
    Item {
        id: slot
        width: toolBar.width
        // As high as the bar it holds.
        implicitHeight: slot.children.length > 0 ? slot.children[0].height : 0
        height: implicitHeight
    }
    Item {
        width: toolBar.width
        height: 10
    }
}
