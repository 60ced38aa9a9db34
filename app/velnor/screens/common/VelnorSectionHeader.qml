// A section's heading over cards, muted and slightly emphasised.
import QtQuick
import Velnor.Ui
import Velnor.Account

Text {
    width: parent ? parent.width : 0
    leftPadding: 6
    topPadding: 6
    textFormat: Text.PlainText
    elide: Text.ElideRight
    font: ThemeScope.fonts.font(12, true)
    color: ThemeScope.colors.onSurfaceVariant
}
