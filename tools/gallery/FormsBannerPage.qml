// The settings form page with its error banner shown over two rows, one
// with a title long enough to wrap.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    implicitWidth: 600
    implicitHeight: 400

    Navigator {
        anchors.fill: parent
        FormPage {
            title: "Port · 端口"
            bannerText: "Mixed port cannot be empty · 混合端口不能为空"
            ListSection {
                width: parent ? parent.width : 0
                FormRow { title: "Mixed port"; hasError: true; child: FormRowTextField { hintText: AppLocalizations.required } }
                FormRow { title: "A title long enough to wrap over two lines of the row"; child: FormRowTextField { text: "7890" } }
                FormRow { title: "Rule 🙂"; leadingItem: EntryButton { isAdd: false } }
            }
        }
    }
}
