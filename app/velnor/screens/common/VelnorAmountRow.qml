// A label and its amount on one line, the amount at the end.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    property string label: ""
    property string amount: ""
    implicitHeight: Math.max(labelText.implicitHeight, amountText.implicitHeight)

    Text {
        id: labelText
        width: root.width - amountText.implicitWidth - 12
        text: root.label
        textFormat: Text.PlainText
        elide: Text.ElideRight
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
    Text {
        id: amountText
        anchors.right: parent.right
        text: root.amount
        textFormat: Text.PlainText
        font: ThemeScope.fonts.font(10, true)
        color: ThemeScope.colors.onSurface
    }
}
