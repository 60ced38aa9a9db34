// The error banner at the top of a form: no height without a message; with
// one, the error glyph and the message on the error container. Its height
// changes over 300 ms, anchored at the top, so the banner grows in, follows
// a longer text and shrinks away (showing its last message while it goes).
// The message is plain text.
import QtQuick
import Velnor.Ui
import Velnor.Forms

AnimatedHeight {
    id: root
    property string errorMessage: ""
    property string shownMessage: ""
    readonly property color background: root.ThemeScope.colors.errorContainer
    readonly property color foreground: root.ThemeScope.colors.onErrorContainer

    targetHeight: root.errorMessage !== "" ? banner.implicitHeight : 0
    animate: !root.ThemeScope.reduceMotion
    onErrorMessageChanged: if (root.errorMessage !== "") root.shownMessage = root.errorMessage
    Component.onCompleted: root.shownMessage = root.errorMessage

    Item {
        id: banner
        objectName: "errorBannerBody"
        width: root.width
        // 12 apart from the rows below.
        implicitHeight: block.height + 12

        Rectangle {
            id: block
            width: parent.width
            height: line.implicitHeight + 28
            radius: 20
            color: root.background

            Row {
                id: line
                x: 16
                y: 14
                width: parent.width - 32
                spacing: 10
                GlyphIcon {
                    id: glyph
                    glyph: "messageError"
                    // Grows with the text, as the message does.
                    size: 20 * ListMetrics.adaptiveScale(root.ThemeScope.textScale)
                    color: root.foreground
                }
                Text {
                    objectName: "errorBannerText"
                    width: line.width - glyph.width - line.spacing
                    text: root.shownMessage
                    textFormat: Text.PlainText
                    wrapMode: Text.Wrap
                    font: root.ThemeScope.fonts.font(9)
                    color: root.foreground
                }
            }
        }
    }
}
