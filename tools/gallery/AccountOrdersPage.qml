// The orders page with an order of every status (unpaid with its buttons,
// activating, cancelled without a plan, completed, credited, unknown).
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    implicitHeight: 18 + 1000 + 16

    GalleryPhone {
        x: 12; y: 18
        width: 560
        height: 1000
        VelnorOrdersPage {}
    }
}
