// A section heading of a gallery page.
import QtQuick
import Velnor.Ui

Text {
    textFormat: Text.PlainText
    font: ThemeScope.fonts.font(11, true)
    color: ThemeScope.colors.onSurfaceVariant
}
