// Lists: a settings-like page of card sections with every row form (plain,
// open, next, toggle, options, input, selectable, error, with a detail
// button), headers with actions and footers; a section in sort mode (the
// handles in place of the trailing items, one row lifted as it is while
// dragged); the header actions again on glass.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

// The frame reads the page's height once, before the sections have laid
// out their rows: the page states it.
Item {
    implicitWidth: 600
    implicitHeight: 1240

Column {
    id: page
    x: 0; y: 12
    width: 600
    spacing: 4

    Component { id: nothing; Item {} }

    ListSection {
        width: 560; x: 20
        title: "General · 常规"
        footer: "Changes apply the next time the proxy core starts."
        ListItem { form: ListItem.Open; title: "Profiles"; subtitle: "Home <b>profile</b> · 42 servers"; page: nothing
                   leadingItem: GlyphIcon { glyph: "server"; size: 22; fill: 1; color: ThemeScope.colors.primary } }
        ListItem { form: ListItem.Next; title: "Rules 规则"; page: nothing
                   leadingItem: GlyphIcon { glyph: "shield"; size: 22; fill: 1; color: ThemeScope.colors.primary } }
        ListItem { form: ListItem.Toggle; title: "Allow LAN"; subtitle: "Other devices may use the proxy"; value: true }
        ListItem { form: ListItem.Toggle; title: "IPv6"; value: false }
        ListItem { form: ListItem.Options; title: "Log level"; value: "warning"
                   options: ["debug", "info", "warning", "error"]; labelOf: o => o.charAt(0).toUpperCase() + o.slice(1) }
        ListItem { form: ListItem.Input; title: "Mixed port"; subtitle: "7890"; value: "7890"; dialogTitle: "Mixed port" }
    }

    ListSection {
        width: 560; x: 20
        title: "Servers 🇯🇵"
        DecorationListItem { title: "Tokyo 01 🇯🇵"; subtitle: "Trojan · 38 ms"; selected: true
                             trailingItem: DetailButton { tooltip: "Edit" } }
        SelectedDecorationListItem { title: "香港 02 高速"; subtitle: "VMess · 52 ms"; selected: true; selectionMode: true }
        SelectedDecorationListItem { title: "A very long server name that does not fit on one line of the row at all"
                                     subtitle: "Shadowsocks · 163 ms"; selected: false; selectionMode: true }
        DecorationListItem { title: "Frankfurt"; subtitle: "Connection refused"; error: true }
    }

    ListHeader {
        width: 600
        title: "User agents (sorting)"
        actions: [{glyph: "sortMode", tooltip: "Sort", selected: true, action: () => {}},
                  {glyph: "copy", tooltip: "Copy", action: () => {}},
                  {glyph: "info", tooltip: "About", action: () => {}}]
    }
    SortModeScope {
        width: 560; x: 20
        height: sorted.implicitHeight
        sorting: true
        ReorderableList {
            id: sorted
            width: 560
            height: implicitHeight
            Repeater {
                model: ["zozed-oravu/v2.4.2", "VelnorVPN/v1.0.0 zozed-oravu Platform/windows", "ClashforWindows/0.19.23"]
                delegate: SortableItem {
                    id: agent
                    required property int index
                    required property string modelData
                    rowIndex: agent.index
                    DecorationListItem { title: agent.modelData; trailingItem: DetailButton { tooltip: "Edit" } }
                }
            }
        }
    }

    ListHeader { width: 600; title: "Lifted row"; actions: [{glyph: "sortMode", tooltip: "Sort", action: () => {}}] }
    Item {
        width: 600; height: 72
        CommonProxyDecorator {
            x: 20; width: 560; height: 56
            animationValue: 1
            ItemPositionProvider {
                width: 560; height: 56
                position: ItemPosition.Middle
                DecorationListItem { width: 560; title: "ClashforWindows/0.19.23"; trailingItem: DetailButton { tooltip: "Edit" } }
            }
        }
    }

    LiquidGlassScope {
        width: 600; height: 80
        glassEnabled: true
        LiquidGlassHost {
            anchors.fill: parent
            Rectangle { x: 20; y: 8; width: 560; height: 64; radius: 20
                gradient: Gradient { orientation: Gradient.Horizontal
                    GradientStop { position: 0; color: "#4F7DF3" } GradientStop { position: 1; color: "#E96BA8" } } }
            TonalButtonTheme {
                x: 20; y: 8; width: 560; height: 64
                useGlass: true
                ListHeader {
                    width: 560
                    padding: ({"left": 16, "top": 14, "right": 16, "bottom": 8})
                    title: "Header actions on glass"
                    actions: [{glyph: "sortMode", tooltip: "Sort", action: () => {}}, {glyph: "copy", tooltip: "Copy", action: () => {}}]
                }
            }
        }
    }
}
}
