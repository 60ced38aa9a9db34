// The trailing value of an options row: the current option's label (plain
// text, at most 160 wide, cut with an ellipsis, animated as it changes) and
// an up-down chevron, as a text button; pressing it opens the options picker.
import QtQuick
import Velnor.Ui

KitButton {
    id: root
    property string label: ""
    kind: KitButton.Text
    leftInset: 0
    rightInset: 0
    foregroundColor: root.ThemeScope.colors.onSurfaceVariant

    contentItem: Row {
        spacing: 4
        leftPadding: 8
        rightPadding: 8
        // A new value fades and sharpens in while the old one leaves.
        PopupValueText {
            id: valueText
            objectName: "optionsValue"
            anchors.verticalCenter: parent.verticalCenter
            width: Math.min(implicitWidth, 160)
            text: root.label
            font: root.ThemeScope.fonts.font(7)
            color: root.foreground
        }
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: "listUpDown"
            size: 18
            color: root.foreground
        }
    }
}
