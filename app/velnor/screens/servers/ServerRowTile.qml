// One server row: the member's country badge (a lightning circle for a
// member that is itself a group, with a line on what the group does), its
// display name in bold on one line, its latency coloured by its value and the
// selection mark; the whole card is the tap target. Names are drawn as plain
// text.
import QtQuick
import Velnor.Ui
import Velnor.Account
import Velnor.Home

VelnorCard {
    id: tile
    // The member's name as the subscription gives it.
    property string name
    property bool isGroup: false
    property string subtitle
    // Milliseconds, or undefined without a result.
    property var delay
    property string delayText
    readonly property color delayColor: VelnorNodes.delayColor(tile.delay, tile.ThemeScope.colors.onSurfaceVariant,
                                                                tile.ThemeScope.colors.error)
    tappable: true
    // Read as the name it shows, then what the group does and the latency.
    accessibleName: VelnorNodes.displayName(tile.name)
    accessibleDescription: VelnorTexts.joined(tile.isGroup ? tile.subtitle : "", tile.delayText)
    padding: 12
    radius: 18

    Item {
        width: parent.width
        height: 40

        CountryBadge {
            visible: !tile.isGroup
            name: tile.name
            diameter: 36
            anchors.verticalCenter: parent.verticalCenter
        }
        Rectangle {
            objectName: "serverGroupMark"
            visible: tile.isGroup
            width: 36
            height: 36
            radius: 18
            anchors.verticalCenter: parent.verticalCenter
            color: Qt.rgba(tile.ThemeScope.colors.primary.r, tile.ThemeScope.colors.primary.g,
                           tile.ThemeScope.colors.primary.b, 0.14)
            GlyphIcon {
                anchors.centerIn: parent
                glyph: "bolt"
                size: 20
                color: tile.ThemeScope.colors.primary
            }
        }
        Column {
            x: 48
            width: trailing.x - 12 - x
            anchors.verticalCenter: parent.verticalCenter
            spacing: 2
            NodeNameText {
                objectName: "serverName"
                width: parent.width
                name: tile.name
                font: tile.ThemeScope.fonts.font(7, true)
                color: tile.ThemeScope.colors.onSurface
            }
            EmojiText {
                visible: tile.isGroup
                width: parent.width
                text: tile.subtitle
                font: tile.ThemeScope.fonts.font(11)
                color: tile.ThemeScope.colors.onSurfaceVariant
            }
        }
        Row {
            id: trailing
            x: parent.width - width
            anchors.verticalCenter: parent.verticalCenter
            spacing: 10
            Text {
                objectName: "serverDelay"
                anchors.verticalCenter: parent.verticalCenter
                text: tile.delayText
                textFormat: Text.PlainText
                font: tile.ThemeScope.fonts.font(10, true)
                color: tile.delayColor
            }
            VelnorRadio {
                objectName: "serverRadio"
                anchors.verticalCenter: parent.verticalCenter
                selected: tile.selected
            }
        }
    }
}
