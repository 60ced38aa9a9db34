// A row of a form: the title (at most two lines, with a tooltip when cut)
// and, at the end, the row's field. With a field the title takes at most
// half the width less 16; without one, all of it. `hasError` draws the row
// in the error colours.
//
//   FormRow { title: "Key"; hasError: model.keyHasError; child: FormRowTextField { hintText: "Required" } }
import QtQuick
import Velnor.Ui
import Velnor.Forms

DecorationListItem {
    id: root
    property Item child: null
    property bool hasError: false
    property bool tappable: false
    readonly property real half: (root.width - root.leftPadding - root.rightPadding - (root.leadingItem ? root.leadingItem.width + root.gap : 0) - 16) / 2
    signal tapped()

    error: root.hasError
    pressable: root.tappable
    trailingItem: root.child
    onClicked: root.tapped()
    onHalfChanged: root.fit()
    onChildChanged: root.fit()
    Component.onCompleted: root.fit()

    function fit() {
        if (root.child)
            root.child.width = root.half;
    }

}
