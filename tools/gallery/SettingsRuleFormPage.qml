// The rule form after a failed save: a port range the type refuses, the
// banner with the problem, the content row marked and the parameters
// section of an address type.
import QtQuick
import Velnor.Settings

Item {
    implicitWidth: 600
    implicitHeight: 620

    RuleFormView {
        id: form
        anchors.fill: parent
        model: RuleFormModel {}
        page: AddedRulesModel {}
        function galleryStart() {
            form.model.action = "DST-PORT";
            form.model.content = "80-90-100";
            form.save();
        }
    }
}
