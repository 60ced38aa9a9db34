// The checkout of one plan: the billing periods (best value marked), the
// coupon field with "Apply", the payment methods, the price summary, and
// the bar with the amount to pay and "Place order". Paid, it closes.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

VelnorPage {
    id: root
    required property VelnorCheckoutPageModel model

    title: root.model.title
    maxContentWidth: 560
    Component.onCompleted: {
        VelnorNav.own(root.model, root);
        root.model.closeRequested.connect(() => VelnorNav.close(root));
    }

    bottomBar: Item {
        implicitHeight: 52
        Column {
            anchors.verticalCenter: parent.verticalCenter
            width: parent.width - placeButton.width - 16
            Text {
                text: VelnorTexts.tr("还需支付", "To pay")
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(11)
                color: ThemeScope.colors.onSurfaceVariant
            }
            Text {
                objectName: "toPayText"
                text: root.model.toPayText
                textFormat: Text.PlainText
                font: ThemeScope.fonts.font(5, true)
                color: ThemeScope.colors.primary
            }
        }
        VelnorPrimaryButton {
            id: placeButton
            objectName: "placeOrderButton"
            anchors.right: parent.right
            anchors.verticalCenter: parent.verticalCenter
            width: 160
            text: VelnorTexts.tr("创建订单", "Place order")
            busy: root.model.submitting
            enabled: root.model.canSubmit
            onClicked: root.model.submit()
        }
    }

    VelnorSectionHeader { text: VelnorTexts.tr("选择周期", "Billing period") }
    Repeater {
        // A tile per period, kept while the periods keep their number: a pick
        // redraws the tiles in place, and the keys stay on the picked one.
        model: root.model.periods.length
        delegate: VelnorSelectCard {
            id: period
            required property int index
            readonly property var modelData: root.model.periods[period.index] ?? ({})
            objectName: "periodTile" + period.index
            width: parent ? parent.width : 0
            // The period's own spacing inside the card.
            padding: 14
            selected: period.modelData.selected === true
            // Read as the period it shows, then its price and the best-value mark.
            accessibleName: period.modelData.months > 0
                            ? String(period.modelData.months) + " " + String(period.modelData.monthsText)
                            : String(period.modelData.label)
            accessibleDescription: VelnorTexts.joined(String(period.modelData.priceText),
                                                      period.modelData.bestValue === true ? VelnorTexts.tr("最划算", "Best value") : "")
            onTapped: root.model.selectPeriod(period.index)
            Item {
                width: parent ? parent.width : 0
                height: Math.max(periodPrice.implicitHeight, 28)
                VelnorRadio {
                    anchors.verticalCenter: parent.verticalCenter
                    selected: period.selected
                }
                Row {
                    x: 34
                    anchors.verticalCenter: parent.verticalCenter
                    spacing: 8
                    Text {
                        anchors.baseline: unit.baseline
                        visible: period.modelData.months > 0
                        text: String(period.modelData.months)
                        textFormat: Text.PlainText
                        font: ThemeScope.fonts.font(6, true)
                        color: ThemeScope.colors.onSurface
                    }
                    Text {
                        id: unit
                        anchors.verticalCenter: parent.verticalCenter
                        text: period.modelData.months > 0 ? String(period.modelData.monthsText) : String(period.modelData.label)
                        textFormat: Text.PlainText
                        font: ThemeScope.fonts.font(period.modelData.months > 0 ? 10 : 7, period.modelData.months <= 0)
                        color: ThemeScope.colors.onSurface
                    }
                    Rectangle {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: period.modelData.bestValue === true
                        width: badge.implicitWidth + 14
                        height: badge.implicitHeight + 6
                        radius: height / 2
                        color: Qt.rgba(ThemeScope.colors.primary.r, ThemeScope.colors.primary.g, ThemeScope.colors.primary.b, 0.14)
                        Text {
                            id: badge
                            anchors.centerIn: parent
                            text: VelnorTexts.tr("最划算", "Best value")
                            textFormat: Text.PlainText
                            font: ThemeScope.fonts.font(13, true)
                            color: ThemeScope.colors.primary
                        }
                    }
                }
                VelnorPriceBox {
                    id: periodPrice
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    price: String(period.modelData.priceText)
                }
            }
        }
    }

    VelnorSectionHeader { text: VelnorTexts.tr("有优惠券吗？", "Have a coupon?") }
    Column {
        width: parent ? parent.width : 0
        spacing: 6
        VelnorField {
            id: couponField
            objectName: "couponField"
            width: parent.width
            label: VelnorTexts.tr("输入优惠券码", "Enter coupon code")
            // One line of ordinary text: a long code runs along it.
            wrap: false
            keyboardType: "text"
            text: root.model.couponText
            onEdited: root.model.couponText = couponField.text
            onSubmitted: root.model.checkCoupon()
            suffixItem: Item {
                width: Math.max(applyButton.implicitWidth, 40)
                height: 36
                VelnorTextButton {
                    id: applyButton
                    objectName: "applyCouponButton"
                    anchors.right: parent.right
                    anchors.verticalCenter: parent.verticalCenter
                    height: 36
                    visible: !root.model.checking
                    text: VelnorTexts.tr("验证", "Apply")
                    onClicked: root.model.checkCoupon()
                }
                CommonCircleLoading {
                    anchors.centerIn: parent
                    visible: root.model.checking
                    side: 16
                }
            }
        }
        Text {
            x: 10
            width: parent.width - 20
            objectName: "couponHelp"
            text: root.model.couponHelp
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ThemeScope.fonts.font(11)
            color: ThemeScope.colors.onSurfaceVariant
        }
    }

    VelnorAsyncState {
        width: parent ? parent.width : 0
        status: root.model.methodsStatus
        error: root.model.methodsError
        onRetry: root.model.retryMethods()
    }
    VelnorEmpty {
        width: parent ? parent.width : 0
        visible: root.model.methodsStatus === "data" && root.model.methods.length === 0
        text: VelnorTexts.tr("暂无可用的支付方式", "No payment methods available")
    }
    VelnorSectionHeader {
        visible: root.model.methodsStatus === "data" && root.model.methods.length > 0
        text: VelnorTexts.tr("选择支付方式", "Payment method")
    }
    VelnorCard {
        width: parent ? parent.width : 0
        visible: root.model.methodsStatus === "data" && root.model.methods.length > 0
        padding: 6
        spacing: 0
        Repeater {
            model: root.model.methods
            delegate: KitButton {
                id: method
                required property var modelData
                required property int index
                objectName: "methodTile" + method.index
                width: parent ? parent.width : 0
                height: Math.max(56, methodText.implicitHeight + 20)
                kind: KitButton.Text
                fillContent: true
                radius: 16
                foregroundColor: ThemeScope.colors.onSurface
                onClicked: root.model.selectMethod(method.index)
                Accessible.role: Accessible.RadioButton
                Accessible.name: String(method.modelData.name)
                // The method's fee is read after its name.
                Accessible.description: String(method.modelData.feeText)
                Accessible.checked: method.modelData.selected === true
                contentItem: Item {
                    implicitHeight: methodText.implicitHeight
                    VelnorRadio {
                        anchors.verticalCenter: parent.verticalCenter
                        selected: method.modelData.selected === true
                    }
                    Column {
                        id: methodText
                        x: 34
                        anchors.verticalCenter: parent.verticalCenter
                        width: parent.width - 34
                        Text {
                            width: parent.width
                            text: String(method.modelData.name)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: ThemeScope.fonts.font(9)
                            color: ThemeScope.colors.onSurface
                        }
                        Text {
                            width: parent.width
                            visible: text !== ""
                            text: String(method.modelData.feeText)
                            textFormat: Text.PlainText
                            wrapMode: Text.Wrap
                            font: ThemeScope.fonts.font(11)
                            color: ThemeScope.colors.onSurfaceVariant
                        }
                    }
                }
            }
        }
    }

    VelnorCard {
        objectName: "summaryCard"
        width: parent ? parent.width : 0
        spacing: 8
        VelnorAmountRow {
            width: parent ? parent.width : 0
            label: VelnorTexts.tr("产品价格", "Price")
            amount: root.model.priceText
        }
        VelnorAmountRow {
            width: parent ? parent.width : 0
            visible: root.model.discountText !== ""
            label: VelnorTexts.tr("优惠金额", "Discount")
            amount: root.model.discountText
        }
        VelnorAmountRow {
            width: parent ? parent.width : 0
            visible: root.model.feeText !== ""
            label: VelnorTexts.tr("手续费", "Fee")
            amount: root.model.feeText
        }
    }
}
