// The backend route selector over the account page's session error; no
// remote configuration has been loaded, so it offers only "Auto select".
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 560 + 16

    Component { id: selectorDialog; VelnorRouteSelector {} }

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 560
        mobile: false
        GalleryPageBeneath { id: beneath; title: "My account" }
        Component.onCompleted: FloatingDialog.show(beneath, selectorDialog, {screen: beneath})
    }
}
