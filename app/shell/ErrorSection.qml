// One section of the error screen: a heading and a rounded box of
// selectable text.
import QtQuick
import Velnor.Ui
import Velnor.Shell

Column {
    id: root
    property string heading: ""
    property string body: ""
    property color background: "transparent"
    property color bodyColor: "black"
    property font bodyFont
    // The stack trace: the body's size in a monospace family.
    property bool monospace: false
    // Lines of the body, in multiples of the font's own line height.
    property real lineHeight: 1
    readonly property font monoFont: Qt.font({
        family: "monospace",
        pixelSize: root.bodyFont.pixelSize > 0 ? root.bodyFont.pixelSize : 13
    })

    spacing: 8

    Text {
        width: root.width
        text: root.heading
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        color: root.ThemeScope.colors.onSurface
        font: root.ThemeScope.fonts.font(9, true)
    }

    Surface {
        width: root.width
        height: bodyText.implicitHeight + 32
        radius: 24
        color: root.background

        TextEdit {
            id: bodyText
            objectName: "sectionBody"
            x: 16; y: 16
            width: parent.width - 32
            readOnly: true
            selectByMouse: true
            textFormat: TextEdit.PlainText
            wrapMode: TextEdit.Wrap
            text: root.body
            color: root.bodyColor
            selectionColor: root.ThemeScope.colors.primary
            selectedTextColor: root.ThemeScope.colors.onPrimary
            font: root.monospace ? root.monoFont : root.bodyFont

            DocumentLineHeight {
                document: bodyText.textDocument
                factor: root.lineHeight
            }
        }
    }
}
