// The map entry form after a confirm without a value: the banner names the
// value and its row is drawn in the error colours.
import QtQuick
import Velnor.Ui
import Velnor.Forms

Item {
    implicitWidth: 600
    implicitHeight: 360

    MapEntryFormModel {
        id: form
        mapTitle: "Hosts"
        existingKeys: ["router.lan"]
        Component.onCompleted: {
            form.setKey("nas.lan");
            form.submit();
        }
    }
    Navigator {
        anchors.fill: parent
        MapEntryForm { model: form }
    }
}
