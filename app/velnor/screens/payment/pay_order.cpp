/*
 * Takes an existing order from checkout to a confirmed payment in one coroutine. The checkout
 * answer picks the path: type -1 goes directly to the success steps, while any other type hands
 * over the payment data and waits for a VelnorPaymentWaitModel to report paid or not. The user may
 * leave during an await, so `screen` is tested before a message is shown. Once the order is paid,
 * the reloads run whether or not the screen is still there.
 */
#include "velnor/screens/payment/pay_order.h"

#include "common/print.h"
#include "velnor/api/velnor_api.h"
#include "velnor/l10n/velnor_tr.h"
#include "velnor/providers/velnor_auth_notifier.h"
#include "velnor/providers/velnor_providers.h"
#include "velnor/providers/velnor_services.h"
#include "velnor/providers/velnor_subscribe_notifier.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/payment/payment_wait_model.h"

#include <memory>

namespace velnor {

QCoro::Task<bool> payOrder(VelnorScreenEnv env, QPointer<QObject> screen, PaymentMethod method, QString tradeNo)
{
    state::ProviderContainer &container = env.requireContainer();
    CheckoutResult result;
    try {
        auto request = container.read(velnorApiProvider)->checkoutOrder(tradeNo, method.id);
        result = co_await std::move(request);
    } catch (...) {
        if (screen)
            env.showError(std::current_exception());
        co_return false;
    }
    if (!screen)
        co_return false;
    if (result.type != -1) {
        const QString data = QString::fromStdString(result.data);
        // Whether no browser could be started for the payment page.
        bool browserFailed = false;
        // Only a web address goes to the browser; any other data, even one
        // that starts like an address, is handed over as text.
        if (isWebAddress(data)) {
            if (env.host) {
                auto opening = env.host->openAddress(data);
                // Only a definite false counts as a failed start; an empty optional leaves
                // browserFailed at false.
                browserFailed = co_await std::move(opening) == false;
            }
        } else if (!data.isEmpty()) {
            if (env.host) {
                auto copying = env.host->copyText(data);
                co_await std::move(copying);
            }
            if (screen)
                env.showSuccess(tr(QStringLiteral("支付信息已复制到剪贴板"),
                                   QStringLiteral("Payment details copied to clipboard")));
        }
        if (!screen)
            co_return false;
        // This coroutine owns the model while the dialog works on a reference to it, so the model
        // has to stay alive until the wait ends. Without a host no dialog appears, but the model's
        // own polling can still complete result().
        auto wait = std::make_unique<VelnorPaymentWaitModel>(env, tradeNo, data);
        wait->setBrowserFailed(browserFailed);
        auto waiting = env.host ? env.host->showPaymentWait(*wait) : wait->result();
        const bool paid = co_await std::move(waiting);
        if (!paid)
            co_return false;
    }
    if (screen)
        env.showSuccess(tr(QStringLiteral("支付成功，套餐已开通"), QStringLiteral("Payment received, your plan is active")));
    container.invalidate(velnorOrdersProvider);
    // No try surrounds this await: a failed user reload leaves as an exception, and the
    // subscription sync below is then skipped.
    auto reload = container.notifier(velnorAuthProvider)->refreshUser();
    co_await std::move(reload);
    try {
        auto sync = container.notifier(velnorSubscribeProvider)->syncSubscription();
        co_await std::move(sync);
    } catch (...) {
        // The plan is paid; the profile catches up at the next sync.
        commonPrint.log("Subscription sync after payment failed: " + compactError(std::current_exception()));
    }
    co_return true;
}

} // namespace velnor
