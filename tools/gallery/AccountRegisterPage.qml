// The registration page as a form sheet in the wide layout (no backend
// here: the guest configuration fails to load and says why in the banner).
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 760 + 16

    Component {
        id: registerPage
        VelnorRegisterPage {}
    }

    GalleryPhone {
        x: 12; y: 18
        width: 576
        height: 760
        mobile: false
        GalleryPageBeneath { id: beneath; title: "Velnor VPN" }
        Component.onCompleted: Sheets.showFormSheet(beneath, registerPage)
    }
}
