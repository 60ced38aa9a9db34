// The account page signed in: the user, a subscription nearly used up (the
// bar and the remaining amount in the error colour) that has expired, the
// menu and "Log out".
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 760 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 760
        VelnorAccountView {}
    }
}
