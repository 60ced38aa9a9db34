// The password-reset page with its fields filled in.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 700 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 420
        height: 700
        VelnorForgetPasswordPage {
            id: reset
            Component.onCompleted: {
                reset.model.email = "lin.wei@example.com";
                reset.model.emailCode = "482913";
            }
        }
    }
}
