// The body of the list and map editors: "No data" while there are no
// entries, else the entries.
import QtQuick
import Velnor.Ui
import Velnor.Forms

NullStatusSwitcher {
    id: root
    required property EditViewModel model
    empty: root.model.isEmpty
    emptyStatus: Component {
        NullStatus {
            objectName: "emptyStatus"
            title: AppLocalizations.noData
            illustration: EmptyIllustration.Data
        }
    }

    EditViewList {
        anchors.fill: parent
        model: root.model
    }
}
