// The list editor's entry dialog in batch mode: the preview and the first
// three issue lines, Confirm disabled.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    implicitWidth: 600
    implicitHeight: 520

    EntryDialogModel {
        id: entry
        entries: ["a.com"]
        maxLength: 64
        listTitle: "Bypass domains"
        validator: text => text.indexOf(" ") >= 0 ? "No spaces in a domain · 域名中不能有空格" : ""
        Component.onCompleted: {
            entry.toggleBatch();
            entry.setBatchText("a.com\nb.com\nc d\ne f\ng h\ni j\n例子.中国");
        }
    }
    EntryDialog {
        y: 24
        anchors.horizontalCenter: parent.horizontalCenter
        model: entry
    }
}
