// A price in a recessed well: the amount in the primary colour and an
// optional muted suffix.
import QtQuick
import Velnor.Ui
import Velnor.Account

Rectangle {
    id: root
    property string price: ""
    property string suffix: ""

    implicitWidth: row.implicitWidth + 24
    implicitHeight: row.implicitHeight + 12
    radius: 16
    color: VelnorWell.fill(ThemeScope.colors, root.SurfaceScope.raisedLevel)

    Row {
        id: row
        anchors.centerIn: parent
        spacing: 4
        Text {
            id: amount
            text: root.price
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(7, true)
            color: ThemeScope.colors.primary
        }
        Text {
            anchors.baseline: amount.baseline
            visible: root.suffix !== ""
            text: root.suffix
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(12)
            color: ThemeScope.colors.onSurfaceVariant
        }
    }
}
