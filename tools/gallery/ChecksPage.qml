// Check boxes (off, on, disabled) and the selection check mark.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui

Column {
    x: 24; y: 18
    spacing: 12
    GalleryHeading { text: "Check boxes: off, on, disabled off, disabled on; selection check" }
    Row {
        spacing: 8
        CommonCheckBox { value: false }
        CommonCheckBox { value: true }
        CommonCheckBox { value: false; enabled: false }
        CommonCheckBox { value: true; enabled: false }
        Item { width: 48; height: 48; SelectionCheck { anchors.centerIn: parent } }
    }
}
