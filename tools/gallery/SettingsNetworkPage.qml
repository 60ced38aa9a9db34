// The network page on the gallery's settings: TUN on, the "Custom" outbound
// interface with its name row and second footer line, three TUN override
// entries and the add row below them.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 1440

    NetworkView {
        anchors.fill: parent
    }
}
