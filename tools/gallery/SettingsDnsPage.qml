// The DNS page with overrides in all three sections: "Options", "Fake-IP"
// (whose footer explains the filter mode) and "Nameserver", the page's
// description below them and the add action in the bar.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 700

    DnsView {
        anchors.fill: parent
    }
}
