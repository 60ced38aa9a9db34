// The home container: the root navigator's first page, holding the map home
// on the app's state for the whole run.
import QtQuick
import Velnor.Ui
import Velnor.Home
import Velnor.Root

Item {
    objectName: "homePage"

    VelnorMapHome {
        anchors.fill: parent
        model: VelnorMapHomeModel {}
    }
}
