// The kit at a glance, in light and dark: surfaces, text slots, glyphs in
// outlined, morphing and filled states, caption icons and the loading ring.
import QtQuick
import Velnor.Ui

Row {
    id: gallery
    property color seed: "#2196F3"
    width: 1200
    height: 900

    Repeater {
        model: [false, true]
        delegate: ThemeScope {
            id: theme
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
                            width: 120; height: 64; radius: 16
                            level: index
                            Text {
                                anchors.centerIn: parent
                                text: modelData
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
                            delegate: GlyphIcon { glyph: modelData; size: 28; fill: glyphRow.rowFill; color: theme.colors.primary }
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
                            width: 28; height: 28
                            CaptionIcon { anchors.centerIn: parent; kind: index }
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
            }
        }
    }
}
