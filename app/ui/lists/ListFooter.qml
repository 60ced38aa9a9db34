// The note under a section: plain text in the caption style, every line
// of it shown.
import QtQuick
import Velnor.Ui

Item {
    id: root
    property string text: ""
    readonly property var metrics: ListMetrics.footerPadding(root.ThemeScope.textScale)
    implicitHeight: root.metrics.top + note.implicitHeight + root.metrics.bottom

    EmojiText {
        id: note
        objectName: "footerText"
        x: root.metrics.left
        y: root.metrics.top
        width: Math.max(0, root.width - root.metrics.left - root.metrics.right)
        text: root.text
        maxLines: 40
        font: root.ThemeScope.fonts.font(10)
        color: root.ThemeScope.colors.onSurfaceVariant
    }
}
