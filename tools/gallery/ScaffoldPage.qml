// Page scaffolds in the wide layout, without and with glass: a bar with a
// primary action, actions folding into the overflow button and a loading
// bar, over rows scrolled under it; and a form sheet whose page confirms
// in its footer.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Item {
    implicitHeight: 980

    Component {
        id: formContent
        CommonScaffold {
            title: "Add rule · 添加规则"
            confirmation: BarAction { glyph: "success"; tooltip: "Save" }
            Item {
                implicitHeight: fields.implicitHeight + 12
                Column {
                    id: fields
                    width: parent.width
                    topPadding: 68
                    spacing: 12
                    Text {
                        x: 28
                        textFormat: Text.PlainText
                        text: "Domain suffix"
                        font: ThemeScope.fonts.font(9)
                        color: ThemeScope.colors.onSurfaceVariant
                    }
                    KitTextField {
                        x: 24
                        width: parent.width - 48
                        fillColor: ThemeScope.colors.levels[ThemeScope.colors.dark ? 3 : 1]
                        text: "example.com"
                    }
                }
            }
        }
    }

    Column {
        x: 12; y: 18
        spacing: 16
        Row {
            spacing: 16
            Repeater {
                model: [false, true]
                delegate: Item {
                    id: desk
                    required property bool modelData
                    width: 280
                    height: 440
                    clip: true
                    LiquidGlassScope {
                        anchors.fill: parent
                        glassEnabled: desk.modelData
                        ViewScope {
                            anchors.fill: parent
                            isMobile: false
                            viewWidth: width
                            viewHeight: height
                            CommonScaffold {
                                anchors.fill: parent
                                title: desk.modelData ? "Glass 玻璃" : "Profiles 配置"
                                isLoading: true
                                primaryAction: BarAction { glyph: "shield"; tooltip: "Connect" }
                                actions: [
                                    BarAction { glyph: "copy"; tooltip: "Copy" },
                                    BarAction { glyph: "heart"; tooltip: "Favourite"; isSelected: true },
                                    BarAction { glyph: "server"; tooltip: "Servers" }
                                ]
                                menuItems: [BarMenuItem { label: "Delete"; isDestructive: true }]
                                GalleryScaffoldList { startAt: 40 }
                            }
                        }
                    }
                    Rectangle {
                        anchors.fill: parent
                        color: "transparent"
                        border.color: ThemeScope.colors.outlineVariant
                    }
                }
            }
        }
        Item {
            width: 576
            height: 480
            clip: true
            ViewScope {
                anchors.fill: parent
                isMobile: false
                viewWidth: width
                viewHeight: height
                Navigator {
                    anchors.fill: parent
                    GalleryPageBeneath { id: beneath; title: "Form sheet" }
                }
            }
            Rectangle {
                anchors.fill: parent
                color: "transparent"
                border.color: ThemeScope.colors.outlineVariant
            }
            Component.onCompleted: Sheets.showFormSheet(beneath, formContent)
        }
    }
}
