// The content of a kit button: an optional glyph (drawn with the button's
// icon values) before the button's text, one line, cut with an ellipsis
// when the button is narrower than the text. Texts from outside (profile
// and server names) are painted as plain text.
import QtQuick
import Velnor.Ui

Item {
    id: root
    required property KitButton button
    property string glyph: ""
    property real spacing: 8
    readonly property bool hasGlyph: root.glyph !== ""
    readonly property bool hasText: root.button.text !== ""
    readonly property real glyphPart: root.hasGlyph ? root.button.iconSize + (root.hasText ? root.spacing : 0) : 0

    implicitWidth: Math.ceil(root.glyphPart + (root.hasText ? label.implicitWidth : 0))
    implicitHeight: Math.ceil(Math.max(root.hasGlyph ? root.button.iconSize : 0, root.hasText ? label.implicitHeight : 0))

    GlyphIcon {
        visible: root.hasGlyph
        anchors.verticalCenter: parent.verticalCenter
        glyph: root.glyph
        size: root.button.iconSize
        fill: root.button.iconFill
        color: root.button.iconColor
    }

    EmojiText {
        id: label
        objectName: "buttonText"
        visible: root.hasText
        x: root.glyphPart
        anchors.verticalCenter: parent.verticalCenter
        width: Math.max(0, Math.min(implicitWidth, root.width - root.glyphPart))
        height: implicitHeight
        text: root.button.text
        color: root.button.foreground
        font: root.ThemeScope.fonts.font(9, true)
    }
}
