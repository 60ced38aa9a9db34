// The kit's buttons: the toolkit kinds, the tonal button theme in its three
// settings (on a shared pane, plain, on glass), tonal buttons in their three
// sizes, groups and the compact icon-button theme.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Column {
    x: 24; y: 18
    spacing: 10

    GalleryHeading { text: "Toolkit kinds: filled, outlined, text, icon; disabled below" }
    Repeater {
        model: [true, false]
        delegate: Row {
            id: kindRow
            required property bool modelData
            spacing: 8
            Repeater {
                model: [KitButton.Filled, KitButton.Outlined, KitButton.Text]
                delegate: KitButton {
                    id: kindButton
                    required property int modelData
                    kind: modelData
                    enabled: kindRow.modelData
                    text: ["Filled", "Outlined", "Text"][modelData]
                    contentItem: ButtonLabel { button: kindButton; glyph: "info" }
                }
            }
            KitButton {
                id: iconButton
                kind: KitButton.Icon
                enabled: kindRow.modelData
                contentItem: ButtonLabel { button: iconButton; glyph: "heart" }
            }
        }
    }

    GalleryHeading { text: "Tonal theme on a shared pane" }
    Surface {
        level: 1; radius: 16
        width: sharedRow.implicitWidth + 16; height: sharedRow.implicitHeight + 12
        TonalButtonTheme {
            anchors.fill: parent
            sharedPane: true
            Row {
                id: sharedRow
                x: 8; y: 6
                spacing: 4
                KitButton { id: s1; text: "Save"; contentItem: ButtonLabel { button: s1; glyph: "success" } }
                KitButton { id: s2; kind: KitButton.Icon; contentItem: ButtonLabel { button: s2; glyph: "home" } }
                KitButton { id: s3; kind: KitButton.Icon; contentItem: ButtonLabel { button: s3; glyph: "server" } }
                KitButton { id: s4; text: "Disabled"; enabled: false; contentItem: ButtonLabel { button: s4 } }
            }
        }
    }

    GalleryHeading { text: "Tonal theme, plain" }
    TonalButtonTheme {
        width: plainRow.implicitWidth; height: plainRow.implicitHeight
        Row {
            id: plainRow
            spacing: 8
            KitButton { id: p1; text: "Connect"; contentItem: ButtonLabel { button: p1; glyph: "shield" } }
            KitButton { id: p2; kind: KitButton.Icon; contentItem: ButtonLabel { button: p2; glyph: "home" } }
            KitButton { id: p3; kind: KitButton.Icon; selected: true; contentItem: ButtonLabel { button: p3; glyph: "heart" } }
            KitButton { id: p4; kind: KitButton.Icon; enabled: false; contentItem: ButtonLabel { button: p4; glyph: "server" } }
            KitButton { id: p5; text: "Disabled"; enabled: false; contentItem: ButtonLabel { button: p5 } }
        }
    }

    GalleryHeading { text: "Tonal theme on glass (an app bar): buttons and a group on one pane" }
    LiquidGlassHost {
        width: 552; height: 92
        Rectangle {
            anchors.fill: parent; radius: 16
            gradient: Gradient {
                orientation: Gradient.Horizontal
                GradientStop { position: 0; color: ThemeScope.colors.primary }
                GradientStop { position: 1; color: ThemeScope.colors.tertiary }
            }
            Repeater {
                model: 12
                delegate: Rectangle {
                    required property int index
                    x: index * 48; y: 0; width: 12; height: 92
                    color: index % 2 ? "#FFC107" : "white"
                    opacity: 0.5
                }
            }
        }
        TonalButtonTheme {
            anchors.fill: parent
            useGlass: true
            size: TonalButtonTheme.Bar
            Row {
                x: 16; anchors.verticalCenter: parent.verticalCenter
                spacing: 10
                KitButton { id: g1; text: "Connect"; contentItem: ButtonLabel { button: g1; glyph: "shield" } }
                KitButton { id: g2; kind: KitButton.Icon; contentItem: ButtonLabel { button: g2; glyph: "home" } }
                KitButton { id: g3; kind: KitButton.Icon; selected: true; contentItem: ButtonLabel { button: g3; glyph: "heart" } }
                TonalButtonGroup {
                    size: TonalButtonTheme.Bar
                    KitButton { id: g4; kind: KitButton.Icon; contentItem: ButtonLabel { button: g4; glyph: "info" } }
                    KitButton { id: g5; kind: KitButton.Icon; contentItem: ButtonLabel { button: g5; glyph: "server" } }
                    KitButton { id: g6; kind: KitButton.Icon; contentItem: ButtonLabel { button: g6; glyph: "warning" } }
                }
                KitButton { id: g7; text: "Off"; enabled: false; contentItem: ButtonLabel { button: g7 } }
            }
        }
    }

    GalleryHeading { text: "Tonal buttons: bar, section, compact; without a handler" }
    Row {
        spacing: 8
        TonalButton { size: TonalButtonTheme.Bar; glyph: "shield"; text: "Connect" }
        TonalButton { size: TonalButtonTheme.Section; glyph: "server"; text: "东京 01 \u{1F1EF}\u{1F1F5}" }
        TonalButton { size: TonalButtonTheme.Compact; text: "Compact" }
        TonalButton { size: TonalButtonTheme.Section; text: "No handler"; interactive: false }
    }

    GalleryHeading { text: "Group on the raised pill; compact icon buttons" }
    Row {
        spacing: 16
        TonalButtonGroup {
            KitButton { id: r1; kind: KitButton.Icon; contentItem: ButtonLabel { button: r1; glyph: "home" } }
            KitButton { id: r2; kind: KitButton.Icon; contentItem: ButtonLabel { button: r2; glyph: "heart" } }
            KitButton { id: r3; text: "Sort"; contentItem: ButtonLabel { button: r3; glyph: "arrowForward" } }
        }
        CommonMinIconButtonTheme {
            width: minRow.implicitWidth; height: minRow.implicitHeight
            Row {
                id: minRow
                KitButton { id: m1; kind: KitButton.Icon; contentItem: ButtonLabel { button: m1; glyph: "info" } }
                KitButton { id: m2; kind: KitButton.Icon; contentItem: ButtonLabel { button: m2; glyph: "close" } }
                KitButton { id: m3; kind: KitButton.Icon; contentItem: ButtonLabel { button: m3; glyph: "warning" } }
            }
        }
    }
}
