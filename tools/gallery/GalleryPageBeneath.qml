// A page under the gallery's sheets: a heading and a few cards.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: page
    property string title: ""

    Surface { anchors.fill: parent; level: 0 }
    Column {
        x: 16; y: 20
        width: page.width - 32
        spacing: 12
        Text {
            width: parent.width
            elide: Text.ElideRight
            textFormat: Text.PlainText
            text: page.title
            font: ThemeScope.fonts.font(3, true)
            color: ThemeScope.colors.onSurface
        }
        Repeater {
            model: 4
            delegate: Surface {
                id: card
                required property int index
                width: parent.width
                height: 64
                level: 1
                radius: 16
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: ["Profiles", "代理 Proxies", "Rules", "Logs"][card.index]
                    font: ThemeScope.fonts.font(7)
                    color: ThemeScope.colors.onSurface
                }
            }
        }
    }
}
