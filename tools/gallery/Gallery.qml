// The kit at a glance, in light and dark: surfaces, text slots, glyphs in
// outlined, morphing and filled states, caption icons, the loading ring,
// emoji text and glass panes over a busy backdrop and on it.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Row {
    id: gallery
    property color seed: "#2196F3"
    width: 1200
    height: 1160

    Repeater {
        model: [false, true]
        delegate: ThemeScope {
            id: theme
            required property bool modelData
            width: gallery.width / 2
            height: gallery.height
            seedColor: gallery.seed
            dark: modelData

            Surface { anchors.fill: parent; level: 0 }

            Column {
                x: 24; y: 20
                spacing: 14

                Text {
                    text: theme.dark ? "Dark" : "Light"
                    font: theme.slotFont(3)
                    color: theme.colors.onSurface
                }

                Row {
                    spacing: 10
                    Repeater {
                        model: ["page", "card", "block", "inset"]
                        delegate: Surface {
                            id: levelSample
                            required property int index
                            required property string modelData
                            width: 120; height: 64; radius: 16
                            level: index
                            Text {
                                anchors.centerIn: parent
                                text: levelSample.modelData
                                font: theme.slotFont(9)
                                color: theme.colors.onSurfaceVariant
                            }
                        }
                    }
                }

                Surface {
                    width: 528; height: 352; radius: 16; level: 1
                    Column {
                        x: 16; y: 10
                        Repeater {
                            model: theme.slotCount()
                            delegate: Text {
                                required property int index
                                text: theme.slotName(index) + "  Velnor 连接 ✓"
                                font: theme.slotFont(index)
                                lineHeight: theme.slotLineHeight(index)
                                lineHeightMode: Text.FixedHeight
                                color: theme.colors.onSurface
                                textFormat: Text.PlainText
                            }
                        }
                    }
                }

                Repeater {
                    model: [0, 0.25, 0.5, 0.75, 1]
                    delegate: Row {
                        id: glyphRow
                        required property real modelData
                        property real rowFill: modelData
                        spacing: 14
                        Text {
                            width: 40; height: 28
                            verticalAlignment: Text.AlignVCenter
                            text: glyphRow.rowFill.toFixed(2)
                            font: theme.slotFont(11)
                            color: theme.colors.onSurfaceVariant
                        }
                        Repeater {
                            model: ["info", "warning", "success", "close", "home", "server", "shield", "heart", "arrowForward"]
                            delegate: GlyphIcon { required property string modelData; glyph: modelData; size: 28; fill: glyphRow.rowFill; color: theme.colors.primary }
                        }
                    }
                }

                Row {
                    spacing: 18
                    CommonCircleLoading { side: 12 }
                    CommonCircleLoading { side: 24 }
                    CommonCircleLoading { side: 48 }
                    CommonCircleLoading { side: 48; color: theme.colors.tertiary }
                    Repeater {
                        model: 4
                        delegate: Item {
                            id: captionSample
                            required property int index
                            width: 28; height: 28
                            CaptionIcon { anchors.centerIn: parent; kind: captionSample.index }
                        }
                    }
                    ElasticPress {
                        width: 120; height: 40
                        Surface {
                            anchors.fill: parent; radius: 1000; color: theme.colors.primary
                            Text { anchors.centerIn: parent; text: "Connect"; font: theme.slotFont(7, true); color: theme.colors.onPrimary }
                        }
                    }
                }

                EmojiText {
                    width: 528; height: 24
                    text: "Tokyo \u{1F1EF}\u{1F1F5} 01 \u{1F680} fast \u{1F44D}\u{1F3FD} relay \u{1F468}\u{200D}\u{1F469}\u{200D}\u{1F467} \u{1F3F3}\u{FE0F}\u{200D}\u{1F308} 1\u{FE0F}\u{20E3}"
                    font: theme.slotFont(7)
                    color: theme.colors.onSurface
                }

                LiquidGlassHost {
                    width: 528; height: 220
                    Item {
                        id: glassBackdrop
                        anchors.fill: parent
                        clip: true
                        Rectangle {
                            anchors.fill: parent; radius: 16
                            gradient: Gradient {
                                orientation: Gradient.Horizontal
                                GradientStop { position: 0; color: theme.colors.primary }
                                GradientStop { position: 1; color: theme.colors.tertiary }
                            }
                        }
                        Repeater {
                            model: 14
                            delegate: Rectangle {
                                required property int index
                                x: index * 40 - 20; y: -20; width: 14; height: 260; rotation: 18
                                color: index % 2 ? "#FFC107" : theme.colors.surface
                            }
                        }
                        Text {
                            x: 24; y: 150; text: "Velnor 连接 glass"
                            font.pixelSize: 44; font.bold: true; color: "white"
                        }
                        // A pane on the page itself, as a docked field sits on its page.
                        LiquidGlass {
                            x: 300; y: 160; width: 200; height: 44; preset: "pill"
                            Text { anchors.centerIn: parent; text: "on the page"; font: theme.slotFont(7, true); color: theme.colors.onSurface }
                        }
                    }
                    LiquidGlass {
                        x: 20; y: 20; width: 220; height: 48; preset: "regular"
                        Text { anchors.centerIn: parent; text: "regular"; font: theme.slotFont(7, true); color: theme.colors.onSurface }
                    }
                    LiquidGlass {
                        x: 270; y: 20; width: 236; height: 48; preset: "pill"; shadowPreset: "dockGlass"
                        Text { anchors.centerIn: parent; text: "pill"; font: theme.slotFont(7, true); color: theme.colors.onSurface }
                    }
                    LiquidGlass {
                        x: 20; y: 86; width: 230; height: 110; radius: 16; preset: "menu"; shadowPreset: "menu"; rim: true
                        Text { x: 16; y: 14; text: "menu with rim\nand shadows"; font: theme.slotFont(7); color: theme.colors.onSurface }
                    }
                    LiquidGlass {
                        x: 290; y: 100; width: 200; height: 48; preset: "tinted"; accent: theme.colors.primary
                        Text { anchors.centerIn: parent; text: "tinted"; font: theme.slotFont(7, true); color: theme.colors.onPrimary }
                    }
                }
            }
        }
    }
}
