// The world map: the whole world, then Japan highlighted at zoom 3.2 with a pin.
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
}
