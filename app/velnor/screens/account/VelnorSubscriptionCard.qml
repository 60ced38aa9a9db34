// The card of the current subscription: the plan with the store button;
// without a plan a hint, with one the remaining traffic, the usage bar (in
// the error colour above 90 %), the used amount and the validity (in the
// error colour once expired), stacked when they do not fit side by side.
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorCard {
    id: root
    property VelnorSubscriptionCardModel card: null
    readonly property color usageColor: root.card && root.card.usageIsHigh ? ThemeScope.colors.error : ThemeScope.colors.primary
    signal storeRequested()

    spacing: 10

    onCardChanged: {
        if (root.card)
            root.card.storeRequested.connect(root.storeRequested);
    }

    Item {
        width: parent ? parent.width : 0
        height: Math.max(planColumn.implicitHeight, storeButton.height)
        Column {
            id: planColumn
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - storeButton.width - 12
            spacing: 2
            Text {
                text: root.card ? root.card.caption : ""
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(11)
                color: ThemeScope.colors.onSurfaceVariant
            }
            Text {
                objectName: "planName"
                width: parent.width
                text: root.card ? root.card.planName : ""
                textFormat: Text.PlainText
                elide: Text.ElideRight
                maximumLineCount: 1
                font: ThemeScope.fonts.font(6, true)
                color: ThemeScope.colors.onSurface
            }
        }
        VelnorPrimaryButton {
            id: storeButton
            objectName: "storeButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            height: 40
            implicitWidth: Math.max(96, storeButton.labelWidth + 36)
            text: root.card ? root.card.storeButtonText : ""
            onClicked: if (root.card) root.card.openStore()
        }
    }
    Text {
        width: parent ? parent.width : 0
        visible: root.card !== null && !root.card.hasPlan
        text: root.card ? root.card.hint : ""
        textFormat: Text.PlainText
        wrapMode: Text.Wrap
        font: ThemeScope.fonts.font(10)
        color: ThemeScope.colors.onSurfaceVariant
    }
    Row {
        visible: root.card !== null && root.card.hasPlan
        Text {
            id: remaining
            objectName: "remainingText"
            text: root.card ? root.card.remainingText : ""
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(3, true)
            color: root.card && root.card.usageIsHigh ? ThemeScope.colors.error : ThemeScope.colors.onSurface
        }
        Text {
            anchors.baseline: remaining.baseline
            text: root.card ? root.card.remainingSuffix : ""
            textFormat: Text.PlainText
            font: ThemeScope.fonts.font(10)
            color: ThemeScope.colors.onSurfaceVariant
        }
    }
    Rectangle {
        objectName: "usageBar"
        width: parent ? parent.width : 0
        height: 6
        radius: 3
        visible: root.card !== null && root.card.hasPlan
        color: Qt.rgba(root.usageColor.r, root.usageColor.g, root.usageColor.b, 0.16)
        Rectangle {
            width: parent.width * Math.max(0, Math.min(1, root.card ? root.card.usage : 0))
            height: parent.height
            radius: 3
            color: root.usageColor
        }
    }
    // The used amount and the validity: on one line when they fit, else
    // the validity below; never cut.
    VelnorTextPair {
        objectName: "usageLine"
        width: parent ? parent.width : 0
        visible: root.card !== null && root.card.hasPlan
        leading: root.card ? root.card.usedText : ""
        trailing: root.card ? root.card.validityText : ""
        trailingName: "validityText"
        trailingColor: root.card && root.card.expired ? ThemeScope.colors.error : ThemeScope.colors.onSurfaceVariant
    }
}
