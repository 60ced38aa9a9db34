// A message in the error container: an alert glyph and the text, shown as
// plain text (backend messages arrive here).
import QtQuick
import Velnor.Ui
import Velnor.Account

Rectangle {
    id: root
    property string text: ""

    implicitHeight: Math.max(48, message.implicitHeight + 24)
    radius: 16
    color: ThemeScope.colors.errorContainer

    GlyphIcon {
        id: mark
        x: 14
        y: 12
        glyph: "messageError"
        size: 22
        color: ThemeScope.colors.error
    }
    Text {
        id: message
        objectName: "errorBannerText"
        x: 46
        anchors.verticalCenter: parent.verticalCenter
        width: root.width - 60
        text: root.text
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onErrorContainer
    }
}
