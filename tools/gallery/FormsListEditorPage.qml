// The list editor twice: in selection mode (two rows selected, Delete and
// Select all in the bar; an entry failing the check shows why), and empty
// ("No data").
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    implicitWidth: 600
    implicitHeight: 460

    ListEditModel {
        id: selecting
        title: "Bypass"
        maxLength: 64
        items: ["localhost", "*.lan", "bad entry", "例子.中国 🙂"]
        validator: text => text.indexOf(" ") >= 0 && text.indexOf("🙂") < 0 ? "No spaces in a domain" : ""
        Component.onCompleted: {
            selecting.toggle(0);
            selecting.toggle(3);
        }
    }
    ListEditModel {
        id: empty
        title: "Bypass"
        maxLength: 64
    }
    Row {
        spacing: 8
        Navigator {
            width: 296
            height: 460
            EditView { model: selecting }
        }
        Navigator {
            width: 296
            height: 460
            EditView { model: empty }
        }
    }
}
