// The check mark of a selected row: one stroke, primary, 24 points.
import Velnor.Ui

GlyphIcon {
    glyph: "selectionCheck"
    size: 24
    fill: 1
    color: ThemeScope.colors.primary
}
