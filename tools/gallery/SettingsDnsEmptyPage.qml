// The DNS page without any override: the empty state with the page's
// description and the add button.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 640

    DnsView {
        anchors.fill: parent
    }
}
