// Cards: plain, selected, danger, inert, and one with a long name.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Column {
    x: 24; y: 18
    spacing: 12

    component CardBody: Row {
        id: body
        property string title
        property string subtitle
        property string glyph: "server"
        property KitButton button
        property bool showCheck: false
        property bool danger: false
        spacing: 12
        y: parent ? (parent.height - height) / 2 : 0
        GlyphIcon {
            anchors.verticalCenter: parent.verticalCenter
            glyph: body.glyph; size: 20; fill: 1
            color: body.button ? body.button.iconColor : "black"
        }
        Column {
            width: 360
            EmojiText {
                width: parent.width
                text: body.title
                font: ThemeScope.fonts.font(7, true)
                color: body.danger && body.button ? body.button.foreground : ThemeScope.colors.onSurface
            }
            EmojiText {
                width: parent.width
                text: body.subtitle
                font: ThemeScope.fonts.font(10)
                color: body.button ? body.button.foreground : "black"
            }
        }
        SelectionCheck { visible: body.showCheck; anchors.verticalCenter: parent.verticalCenter }
    }

    GalleryHeading { text: "Card, selected card, danger card, inert card" }
    CommonCard {
        id: c1
        width: 540; height: 64; leftInset: 16; rightInset: 16
        CardBody { button: c1.button; title: "Home profile"; subtitle: "Updated 3 minutes ago · 42 servers" }
    }
    CommonCard {
        id: c2
        width: 540; height: 64; leftInset: 16; rightInset: 16; selected: true
        CardBody { button: c2.button; title: "东京 Tokyo 01 \u{1F1EF}\u{1F1F5}"; subtitle: "Selected · 38 ms"; showCheck: true }
    }
    CommonCard {
        id: c3
        width: 540; height: 64; leftInset: 16; rightInset: 16; danger: true
        CardBody { button: c3.button; glyph: "warning"; danger: true; title: "Delete all profiles"; subtitle: "This cannot be undone" }
    }
    CommonCard {
        id: c4
        width: 540; height: 64; leftInset: 16; rightInset: 16; inert: true
        CardBody { button: c4.button; glyph: "info"; title: "Inert card"; subtitle: "Drawn as enabled, takes no press" }
    }
    CommonCard {
        id: c5
        width: 540; height: 64; leftInset: 16; rightInset: 16
        CardBody {
            button: c5.button; glyph: "shield"
            title: "A very long subscription name that does not fit — 非常长的订阅名称 \u{1F680}\u{1F680}"
            subtitle: "<b>not bold</b> &amp; shown as written"
        }
    }
}
