// The body of the gallery's scaffold pages: proxy rows on cards that run
// under the floating bar and stop above a docked search, with a scroll bar.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: body
    property int startAt: 0
    readonly property ListView list: list
    readonly property var proxies: [
        ["Tokyo 01 \u{1F1EF}\u{1F1F5}", "38 ms"], ["香港 02 高速", "52 ms"], ["Singapore \u{1F1F8}\u{1F1EC}", "71 ms"],
        ["Frankfurt <b>not bold</b>", "163 ms"], ["Los Angeles 洛杉矶", "142 ms"], ["London", "180 ms"],
        ["Seoul \u{1F1F0}\u{1F1F7}", "64 ms"], ["Sydney", "201 ms"], ["São Paulo", "238 ms"], ["Toronto", "155 ms"],
        ["Paris", "170 ms"], ["Amsterdam", "168 ms"]
    ]

    ListView {
        id: list
        anchors.fill: parent
        topMargin: body.PageInsets.contentTopPadding
        bottomMargin: body.PageInsets.bottomInset + 16
        model: body.proxies
        contentY: -topMargin + body.startAt
        delegate: Item {
            id: row
            required property var modelData
            required property int index
            width: ListView.view.width
            height: 56
            Surface {
                x: 16
                width: parent.width - 32
                height: parent.height - 4
                level: 1
                radius: 16
                Text {
                    x: 16
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width - 100
                    elide: Text.ElideRight
                    textFormat: Text.PlainText
                    text: row.modelData[0]
                    font: ThemeScope.fonts.font(7)
                    color: ThemeScope.colors.onSurface
                }
                Text {
                    anchors.right: parent.right
                    anchors.rightMargin: 16
                    anchors.verticalCenter: parent.verticalCenter
                    textFormat: Text.PlainText
                    text: row.modelData[1]
                    font: ThemeScope.fonts.font(9)
                    color: row.index === 0 ? ThemeScope.colors.primary : ThemeScope.colors.onSurfaceVariant
                }
            }
        }
    }
    CommonScrollBar {
        flickable: list
    }
}
