// The user agents page in sort mode: "Default", the saved entries and the
// current choice that is not saved yet (last, marked), each entry with its
// drag handle in place of the pencil.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 520

    UserAgentsView {
        id: page
        anchors.fill: parent
        function galleryStart() {
            page.toggleSorting();
        }
    }
}
