// The advanced configuration page: the network, DNS and added rules rows.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 320

    AdvancedConfigView {
        anchors.fill: parent
    }
}
