// The tools page on the gallery's settings: the language row, the advanced
// configuration and the general row with the footer.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 360

    ToolsView {
        anchors.fill: parent
    }
}
