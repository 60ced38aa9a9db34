// Tonal buttons on one shared pill: the raised fill, or under a glass
// theme one glass pane for the whole group, pressed while a pointer presses
// any of the group (a second finger changes nothing). The whole group
// wears one elastic press.
import QtQuick
import Velnor.Ui

ElasticButton {
    id: root
    property int size: TonalButtonTheme.Section
    default property alias buttons: row.data
    readonly property bool onGlass: tracker.glass
    readonly property bool pressed: tracker.pressed

    implicitWidth: row.implicitWidth
    implicitHeight: row.implicitHeight

    GroupPressTracker {
        id: tracker
        anchors.fill: parent

        Surface {
            anchors.fill: parent
            visible: !tracker.glass
            level: -1
            radius: 1000
        }

        LiquidGlass {
            id: groupPane
            objectName: "groupPane"
            anchors.fill: parent
            visible: tracker.glass
            preset: "regular"
            pressed: tracker.pressed
        }

        // On glass the buttons are the pane's content: drawn over the glass
        // and kept out of what the glass shows behind it.
        TonalButtonTheme {
            parent: tracker.glass ? groupPane.contentItem : tracker
            anchors.fill: parent
            sharedPane: true
            size: root.size

            Row {
                id: row
                height: parent.height
            }
        }
    }
}
