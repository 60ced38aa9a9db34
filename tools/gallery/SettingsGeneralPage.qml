// The general settings page on the gallery's settings: the external
// controller and the authentication on, so the secret, the account and the
// password rows show (the secret and the password masked).
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 2150

    GeneralView {
        anchors.fill: parent
    }
}
