// One column of the map home's traffic card: glyph and label in the muted
// colour, under them the value in bold and its unit.
import QtQuick
import Velnor.Ui
import Velnor.Home

Column {
    id: stat
    property string glyph
    property string label
    property string value
    property string unit
    spacing: 4

    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        GlyphIcon {
            glyph: stat.glyph
            size: 14
            color: stat.ThemeScope.colors.onSurfaceVariant
            anchors.verticalCenter: parent.verticalCenter
        }
        Text {
            text: stat.label
            textFormat: Text.PlainText
            font: stat.ThemeScope.fonts.font(11)
            color: stat.ThemeScope.colors.onSurfaceVariant
        }
    }
    Row {
        anchors.horizontalCenter: parent.horizontalCenter
        spacing: 4
        Text {
            id: valueText
            objectName: "statValue"
            text: stat.value
            textFormat: Text.PlainText
            font: stat.ThemeScope.fonts.font(4, true)
            color: stat.ThemeScope.colors.onSurface
        }
        Text {
            visible: stat.unit !== ""
            anchors.baseline: valueText.baseline
            text: stat.unit
            textFormat: Text.PlainText
            font: stat.ThemeScope.fonts.font(11)
            color: stat.ThemeScope.colors.onSurfaceVariant
        }
    }
}
