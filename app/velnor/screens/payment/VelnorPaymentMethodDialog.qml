// The choice of a payment method: one row per method's name; a row closes
// the dialog with its index, "Cancel" without one.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

CommonDialog {
    id: root
    property list<string> names

    title: VelnorTexts.tr("选择支付方式", "Payment method")
    width: 340 + 60
    implicitWidth: 340 + 60

    Repeater {
        model: root.names
        delegate: KitButton {
            id: row
            required property string modelData
            required property int index
            objectName: "methodRow" + row.index
            width: root.width - 2 * root.inset
            height: 48
            kind: KitButton.Text
            fillContent: true
            radius: 14
            foregroundColor: ThemeScope.colors.onSurface
            onClicked: FloatingDialog.close(root, row.index)
            Accessible.role: Accessible.Button
            Accessible.name: row.modelData
            contentItem: Text {
                verticalAlignment: Text.AlignVCenter
                text: row.modelData
                textFormat: Text.PlainText
                elide: Text.ElideRight
                font: ThemeScope.fonts.font(9)
                color: ThemeScope.colors.onSurface
            }
        }
    }

    actions: [
        AlertAction {
            text: VelnorTexts.tr("取消", "Cancel")
            onClicked: FloatingDialog.close(root)
        }
    ]
}
