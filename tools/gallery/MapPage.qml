// The world map: the whole world, then Japan highlighted at zoom 3.2 with a
// pin; below, node names with their country badges (20, 26, 32 and 36 px),
// one name with markup in it, drawn as plain text.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Home

Column {
    id: page
    x: 24; y: 18
    spacing: 12

    VelnorWorldMap {
        width: 552; height: 280
    }
    VelnorWorldMap {
        width: 552; height: 280
        highlightCode: "JP"
        marker: Item {
            width: 22; height: 30
            Rectangle {
                width: 22; height: 22; radius: 11
                color: page.ThemeScope.colors.primary
                border.width: 3; border.color: "white"
            }
            Rectangle {
                x: 9; y: 20; width: 4; height: 10; radius: 2
                color: page.ThemeScope.colors.primary
            }
        }
    }

    Repeater {
        model: [[20, "🇸🇬 SG 03"], [26, "日本东京01"], [32, "Mars relay <b>7</b>"], [36, "Brazil 1 🇧🇷"], [36, "香港 HK 02"]]
        delegate: Row {
            id: row
            required property var modelData
            spacing: 10
            CountryBadge {
                anchors.verticalCenter: parent.verticalCenter
                name: row.modelData[1]
                diameter: row.modelData[0]
            }
            NodeNameText {
                anchors.verticalCenter: parent.verticalCenter
                width: 300
                name: row.modelData[1]
                font: row.ThemeScope.fonts.font(7, true)
                color: row.ThemeScope.colors.onSurface
            }
        }
    }
}
