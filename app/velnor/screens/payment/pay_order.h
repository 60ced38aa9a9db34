#pragma once
// Paying an order that exists at the backend: the checkout with a payment
// method, then the payment data: a web address is handed to the browser
// (after the user's confirmation), anything else is copied as text; a wait
// dialog then follows the order until it is paid or cancelled. A paid order
// reloads the orders, the user and the subscription.

#include "velnor/screens/common/velnor_screen_env.h"

#include <QString>

namespace velnor {

// True when the order was paid and the user reloaded. Failures of the
// checkout are shown while `screen` is there and give false; a failure to
// reload the user is thrown to the caller.
QCoro::Task<bool> payOrder(VelnorScreenEnv env, QPointer<QObject> screen, PaymentMethod method, QString tradeNo);

} // namespace velnor
