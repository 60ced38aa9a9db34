// The store with four plans of which three sell a period: features, a
// plan whose description shows once it is selected, and a one-time pack.
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 900 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 900
        VelnorPlansPage {
            id: plans
            Component.onCompleted: plans.model.pick(1)
        }
    }
}
