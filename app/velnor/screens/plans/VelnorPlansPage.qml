// The store: signed out, the welcome panel; else one selectable card per
// plan that sells a period (its facts, lowest price, features or, when
// selected, its description) and "Next" to the checkout of the selected one.
pragma ComponentBehavior: Bound
import QtQuick
import Velnor.Ui
import Velnor.Account

Item {
    id: root
    readonly property VelnorPlansPageModel model: plans

    VelnorPlansPageModel { id: plans }

    Component {
        id: checkoutPage
        VelnorCheckoutPage {}
    }

    // Pushes the checkout of the selected plan; its model, or null.
    function openCheckout(): VelnorCheckoutPageModel {
        const checkout = plans.makeCheckout();
        if (checkout)
            BaseNavigator.push(root, checkoutPage, {model: checkout});
        return checkout;
    }

    VelnorWelcome {
        anchors.fill: parent
        visible: plans.status === "welcome"
    }

    VelnorPage {
        anchors.fill: parent
        visible: plans.status !== "welcome"
        title: plans.title
        maxContentWidth: 520
        canRefresh: true
        refreshing: plans.refreshing
        onRefreshRequested: plans.retry()
        bottomBar: VelnorPrimaryButton {
            objectName: "nextButton"
            text: VelnorTexts.tr("下一步", "Next")
            enabled: plans.canContinue
            onClicked: root.openCheckout()
        }

        Text {
            width: parent ? parent.width : 0
            text: VelnorTexts.tr("选择我们为你挑选的订阅方式", "Pick the plan that suits you")
            textFormat: Text.PlainText
            wrapMode: Text.Wrap
            font: ThemeScope.fonts.font(10)
            color: ThemeScope.colors.onSurfaceVariant
        }
        VelnorAsyncState {
            objectName: "plansState"
            width: parent ? parent.width : 0
            status: plans.status
            error: plans.error
            onRetry: plans.retry()
        }
        VelnorEmpty {
            width: parent ? parent.width : 0
            visible: plans.status === "data" && plans.plans.length === 0
            text: VelnorTexts.tr("没有可以购买的订阅", "No plans available")
        }
        Repeater {
            // A card per plan, kept while the list keeps its length: a pick
            // redraws the cards in place, and the keys stay on the picked one.
            model: plans.status === "data" ? plans.plans.length : 0
            delegate: VelnorPlanCard {
                required property int index
                objectName: "planCard" + index
                width: parent ? parent.width : 0
                plan: plans.plans[index] ?? ({})
            }
            onItemAdded: (index, item) => (item as VelnorPlanCard).tapped.connect(() => plans.pick(index))
        }
    }
}
