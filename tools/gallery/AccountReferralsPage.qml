// The referral page: the commission figures and two invite codes.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 640 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 640
        VelnorInvitePage {}
    }
}
