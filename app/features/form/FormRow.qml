// A row of a form: the title (at most two lines) and, 16 after it, the
// row's field at the end. With a field the title takes its own width up to
// half the width less 16, and the field the rest; without one the title
// takes all of it; cut, it shows the whole text in a tooltip. `hasError`
// draws the row in the error colours; `titleColor` (of DecorationListItem)
// gives the title a colour of its own.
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
    // The width of the line between the paddings and after the leading control.
    readonly property real room: root.width - root.leftPadding - root.rightPadding
                                 - (root.leadingItem ? root.leadingItem.implicitWidth + root.gap : 0)
    readonly property real titleWidth: root.child ? Math.min(Math.ceil(root.titleImplicitWidth), Math.max(0, (root.room - 16) / 2))
                                                  : root.room
    readonly property real childWidth: root.child ? Math.max(0, root.room - root.titleWidth - 16) : 0
    signal tapped()

    error: root.hasError
    pressable: root.tappable
    titleTooltip: true
    trailingItem: root.child
    trailingGap: 16
    // The field's room comes from the row's width; the row's own natural
    // width from the title's and the field's, so neither feeds the other.
    trailingExtent: root.child ? root.childWidth : -1
    implicitWidth: root.leftPadding + root.rightPadding
                   + (root.leadingItem ? root.leadingItem.implicitWidth + root.gap : 0)
                   + Math.ceil(root.titleImplicitWidth) + (root.child ? 16 + root.child.implicitWidth : 0)
    onClicked: root.tapped()
    onChildWidthChanged: root.fit()
    onChildChanged: { root.fit(); root.nameChild(); }
    onTitleChanged: root.nameChild()
    Component.onCompleted: { root.fit(); root.nameChild(); }

    // A field in the row is named by the row's title.
    function nameChild() {
        if (root.child && ("accessibleName" in root.child))
            root.child["accessibleName"] = root.title;
    }

    function fit() {
        if (root.child)
            root.child.width = root.childWidth;
    }
}
