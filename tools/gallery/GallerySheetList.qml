// The content of the gallery's sheets: a bar (with a drag handle in a
// bottom sheet, with a close control at its end in a side sheet), a list of
// proxies and a docked pill that stays put while the sheet is pulled down:
// a raised pill over a fade, or with `glass` a glass pill over the rows.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    id: content

    property bool dragHandle: true
    property bool glass: false
    readonly property var proxies: [
        ["Tokyo 01 \u{1F1EF}\u{1F1F5}", "38 ms"], ["香港 02 高速", "52 ms"], ["Singapore \u{1F1F8}\u{1F1EC}", "71 ms"],
        ["Frankfurt <b>not bold</b>", "163 ms"], ["Los Angeles 洛杉矶", "142 ms"], ["London", "180 ms"],
        ["Seoul \u{1F1F0}\u{1F1F7}", "64 ms"], ["Sydney", "201 ms"], ["São Paulo", "238 ms"], ["Toronto", "155 ms"]
    ]

    SheetToolBar {
        id: toolBar
        width: content.width
        showDragHandle: content.dragHandle
        Item {
            width: toolBar.width
            height: 40
            Text {
                x: 20
                anchors.verticalCenter: parent.verticalCenter
                width: parent.width - 80
                elide: Text.ElideRight
                textFormat: Text.PlainText
                text: "Switch proxy · 切换节点"
                font: ThemeScope.fonts.font(6, true)
                color: ThemeScope.colors.onSurface
            }
            KitButton {
                id: closeButton
                visible: !content.dragHandle
                anchors.right: parent.right
                anchors.rightMargin: 8
                anchors.verticalCenter: parent.verticalCenter
                kind: KitButton.Icon
                contentItem: ButtonLabel { button: closeButton; glyph: "close" }
            }
        }
    }

    // The rows are the backdrop of the glass pill.
    LiquidGlassScope {
        anchors.fill: parent
        glassEnabled: content.glass
        LiquidGlassHost {
            anchors.fill: parent
            ListView {
                y: toolBar.height
                width: content.width
                height: content.height - y
                clip: true
                model: content.proxies
                bottomMargin: 80
                delegate: Item {
                    id: row
                    required property var modelData
                    required property int index
                    width: ListView.view.width
                    height: 52
                    Text {
                        x: 20
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 110
                        elide: Text.ElideRight
                        textFormat: Text.PlainText
                        text: row.modelData[0]
                        font: ThemeScope.fonts.font(7)
                        color: ThemeScope.colors.onSurface
                    }
                    Text {
                        anchors.right: parent.right
                        anchors.rightMargin: 20
                        anchors.verticalCenter: parent.verticalCenter
                        textFormat: Text.PlainText
                        text: row.modelData[1]
                        font: ThemeScope.fonts.font(9)
                        color: row.index === 0 ? ThemeScope.colors.primary : ThemeScope.colors.onSurfaceVariant
                    }
                    Rectangle {
                        x: 20
                        width: parent.width - 40
                        height: 1
                        anchors.bottom: parent.bottom
                        visible: row.index < content.proxies.length - 1
                        color: ThemeScope.colors.outlineVariant
                    }
                }
            }

            SheetOverhangLift {
                anchors.bottom: parent.bottom
                width: content.width
                height: 76
                // The list fades out behind the raised pill.
                Rectangle {
                    id: fade
                    // Read here: the gradient's stops are no items and see no theme.
                    property color base: ThemeScope.colors.page
                    anchors.fill: parent
                    visible: !content.glass
                    gradient: Gradient {
                        GradientStop { position: 0; color: Qt.rgba(fade.base.r, fade.base.g, fade.base.b, 0) }
                        GradientStop { position: 0.5; color: fade.base }
                    }
                }
                TonalButton {
                    anchors.centerIn: parent
                    visible: !content.glass
                    glyph: "shield"
                    text: "Connect · 连接"
                }
                TonalButtonTheme {
                    anchors.centerIn: parent
                    width: glassPill.implicitWidth
                    height: glassPill.implicitHeight
                    visible: content.glass
                    useGlass: true
                    size: TonalButtonTheme.Section
                    KitButton {
                        id: glassPill
                        anchors.fill: parent
                        text: "Connect · 连接"
                        contentItem: ButtonLabel { button: glassPill; glyph: "shield" }
                    }
                }
            }
        }
    }
}
