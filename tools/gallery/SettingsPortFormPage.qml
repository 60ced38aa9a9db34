// The port form on the gallery's settings, whose SOCKS port is the mixed
// port: both rows marked, the first conflict as the banner.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 620

    PortFormView {
        anchors.fill: parent
    }
}
