// The home container: the root navigator's first page. The home screens
// are not here yet, so it holds an empty page on the page surface.
import QtQuick
import Velnor.Ui
import Velnor.Root

Item {
    objectName: "homePage"

    Surface {
        anchors.fill: parent
        level: 0
        radius: 0
    }
}
