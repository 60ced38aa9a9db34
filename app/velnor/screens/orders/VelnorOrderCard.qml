// One order: the plan (or "Order #<id>") with its status badge, the period
// and amount, the time and trade number, and for an unpaid order the
// buttons to cancel it or pay it. Its texts wrap, never cut: an order's
// number, amount, time or trade number cut short reads as another.
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorCard {
    id: root
    property VelnorOrderCardModel order: null
    readonly property color statusColor: {
        const kind = root.order ? root.order.statusKind : "muted";
        if (kind === "unpaid")
            return "#F8C645";
        if (kind === "active")
            return "#34C759";
        return ThemeScope.colors.onSurfaceVariant;
    }

    spacing: 8

    Item {
        width: parent ? parent.width : 0
        height: Math.max(title.implicitHeight, badge.height)
        Text {
            id: title
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - badge.width - 12
            text: root.order ? root.order.title : ""
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ThemeScope.fonts.font(7, true)
            color: ThemeScope.colors.onSurface
        }
        Rectangle {
            id: badge
            objectName: "statusBadge"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: badgeText.implicitWidth + 16
            height: badgeText.implicitHeight + 6
            radius: height / 2
            color: Qt.rgba(root.statusColor.r, root.statusColor.g, root.statusColor.b, 0.12)
            Text {
                id: badgeText
                anchors.centerIn: parent
                text: root.order ? root.order.statusText : ""
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(13, true)
                color: root.statusColor
            }
        }
    }
    Text {
        width: parent ? parent.width : 0
        text: root.order ? root.order.summary : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurface
    }
    Text {
        width: parent ? parent.width : 0
        text: root.order ? root.order.detail : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(11)
        color: ThemeScope.colors.onSurfaceVariant
    }
    Item {
        width: parent ? parent.width : 0
        height: 40
        visible: root.order !== null && root.order.unpaid
        Row {
            anchors.right: parent.right
            spacing: 8
            VelnorTextButton {
                objectName: "cancelOrderButton"
                anchors.verticalCenter: parent.verticalCenter
                enabled: root.order !== null && !root.order.busy
                text: VelnorTexts.tr("取消订单", "Cancel order")
                onClicked: root.order.cancel()
            }
            VelnorPrimaryButton {
                id: payButton
                objectName: "payOrderButton"
                height: 40
                implicitWidth: Math.max(120, payButton.labelWidth + 36)
                labelSize: 18
                busy: root.order !== null && root.order.busy
                text: VelnorTexts.tr("继续支付", "Continue payment")
                onClicked: root.order.pay()
            }
        }
    }
}
