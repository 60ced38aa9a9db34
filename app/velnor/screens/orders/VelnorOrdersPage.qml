// The orders page: one card per order (title and status badge, period and
// amount, time and trade number); an unpaid order offers "Cancel order"
// and "Continue payment".
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorPage {
    id: root
    readonly property VelnorOrdersPageModel model: orders

    title: orders.title
    maxContentWidth: 560
    contentSpacing: 12
    canRefresh: true
    refreshing: orders.refreshing
    onRefreshRequested: orders.retry()

    VelnorOrdersPageModel { id: orders }

    VelnorAsyncState {
        objectName: "ordersState"
        width: parent ? parent.width : 0
        status: orders.status
        error: orders.error
        onRetry: orders.retry()
    }
    VelnorEmpty {
        width: parent ? parent.width : 0
        visible: orders.status === "data" && orders.cards.length === 0
        text: VelnorTexts.tr("暂无订单", "No orders yet")
    }
    Repeater {
        model: orders.status === "data" ? orders.cards : []
        delegate: VelnorOrderCard {
            required property var modelData
            width: parent ? parent.width : 0
            order: modelData as VelnorOrderCardModel
        }
    }
}
