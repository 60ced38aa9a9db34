// The home container: the root navigator's first page, holding the map home
// on the app's state for the whole run. While a sheet or dialog covers the
// home, it keeps the keyboard inset it had (KeyboardInsetHold); a back
// request on the home goes to the page it shows (HomeBackScopeContainer).
import QtQuick
import Velnor.Ui
import Velnor.Home
import Velnor.Root

Item {
    objectName: "homePage"

    KeyboardInsetHold {
        objectName: "homeInsetHold"
        anchors.fill: parent

        HomeBackScopeContainer {
            anchors.fill: parent

            VelnorMapHome {
                anchors.fill: parent
                model: VelnorMapHomeModel {}
            }
        }
    }
}
