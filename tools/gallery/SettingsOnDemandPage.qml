// The on-demand page with one name selected: Delete and Select all in the
// header, the check boxes, a Chinese name with an emoji, the note below.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 520

    OnDemandView {
        id: page
        anchors.fill: parent
        function galleryStart() {
            page.model.toggle("Home");
        }
    }
}
