// A section's note that may run longer than the kit footer's four lines
// (the TUN section joins several explanations): the same caption style,
// every line shown.
import QtQuick
import Velnor.Ui
import Velnor.Settings

Item {
    id: root
    property string text: ""
    readonly property var metrics: ListMetrics.footerPadding(root)
    visible: root.text !== ""
    implicitHeight: root.visible ? root.metrics.top + note.implicitHeight + root.metrics.bottom : 0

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
