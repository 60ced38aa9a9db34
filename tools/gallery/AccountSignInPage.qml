// The sign-in page as a form sheet over a page in the wide layout, with the
// error banner of an address that is not valid.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 640 + 16

    Component {
        id: loginPage
        VelnorLoginPage {
            id: login
            Component.onCompleted: {
                login.form.model.email = "lin.wei@example";
                login.form.model.submit();
            }
        }
    }

    GalleryPhone {
        x: 12; y: 18
        width: 576
        height: 640
        mobile: false
        GalleryPageBeneath { id: beneath; title: "Velnor VPN" }
        Component.onCompleted: Sheets.showFormSheet(beneath, loginPage)
    }
}
