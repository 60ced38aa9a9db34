// A row of a menu card: an optional glyph, the text, and a forward chevron
// (or a muted text at the end). Without a chevron the row takes no press.
import QtQuick
import Velnor.Ui
import Velnor.Account

KitButton {
    id: root
    property string glyph: ""
    property string trailingText: ""
    property bool chevron: true

    height: 52
    kind: KitButton.Text
    fillContent: true
    radius: 16
    enabled: root.chevron
    keepEnabledColors: !root.chevron
    foregroundColor: ThemeScope.colors.onSurface
    Accessible.role: Accessible.Button
    Accessible.name: root.text
    // The value at the end (the version) is read after the name.
    Accessible.description: root.trailingText

    contentItem: Item {
        implicitHeight: 28
        GlyphIcon {
            id: lead
            anchors.verticalCenter: parent.verticalCenter
            visible: root.glyph !== ""
            glyph: root.glyph
            size: 22
            color: ThemeScope.colors.primary
        }
        Text {
            x: root.glyph !== "" ? lead.width + 12 : 0
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - x - end.width - 12
            text: root.text
            textFormat: Text.PlainText
            elide: Text.ElideRight
            font: ThemeScope.fonts.font(9)
            color: ThemeScope.colors.onSurface
        }
        Item {
            id: end
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: root.chevron ? 20 : trailing.implicitWidth
            height: 22
            GlyphIcon {
                anchors.centerIn: parent
                visible: root.chevron
                glyph: "arrowForward"
                size: 18
                color: ThemeScope.colors.onSurfaceVariant
            }
            Text {
                id: trailing
                anchors.verticalCenter: parent.verticalCenter
                anchors.right: parent.right
                visible: !root.chevron
                text: root.trailingText
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(10)
                color: ThemeScope.colors.onSurfaceVariant
            }
        }
    }
}
