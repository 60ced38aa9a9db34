// The quick actions sheet's page with two presets ticked: their check marks,
// the confirm action, and every preset's rule lines.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 1060

    RulePresetSheetView {
        id: sheet
        anchors.fill: parent
        model: RulePresetSheetModel {}
        function galleryStart() {
            sheet.model.toggle(0);
            sheet.model.toggle(4);
        }
    }
}
