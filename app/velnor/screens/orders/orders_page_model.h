#pragma once
// The orders page: one card per order (plan or "Order #<id>", status badge,
// period and amount, time and trade number); an unpaid order can be paid
// (the only method taken at once, else picked in a dialog) or cancelled after
// a confirmation. Each card is busy on its own.

#include "providers/state/providers.h"
#include "velnor/models/store_records.h"
#include "velnor/screens/common/velnor_async_status.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <vector>

class VelnorApi;

namespace velnor {
QString orderTitle(const OrderItem &order);
// Cancels the unpaid order `tradeNo` at the backend. A backend that answers
// it cancelled nothing fails like a failed request (a VelnorApiException).
QCoro::Task<void> cancelOrder(VelnorApi &api, QString tradeNo);
// "unpaid" (0), "active" (1, 3) or "muted" (every other status).
QString orderStatusKind(std::int64_t status);
} // namespace velnor

class VelnorOrderCardModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the orders page")
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString statusText READ statusText NOTIFY changed)
    Q_PROPERTY(QString statusKind READ statusKind CONSTANT)
    Q_PROPERTY(QString summary READ summary NOTIFY changed)
    Q_PROPERTY(QString detail READ detail NOTIFY changed)
    Q_PROPERTY(bool unpaid READ unpaid CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
public:
    VelnorOrderCardModel(VelnorScreenEnv env, OrderItem order, QObject *parent = nullptr);

    QString title() const { return velnor::orderTitle(_order); }
    QString statusText() const { return _order.statusText(); }
    QString statusKind() const { return velnor::orderStatusKind(_order.status); }
    QString summary() const;
    QString detail() const;
    bool unpaid() const { return _order.status == 0; }
    bool busy() const { return _busy; }

    Q_INVOKABLE void pay();
    Q_INVOKABLE void cancel();
    QCoro::Task<void> runPay();
    QCoro::Task<void> runCancel();

Q_SIGNALS:
    void busyChanged();
    // The texts read again in a new message locale.
    void changed();

private:
    void _setBusy(bool busy);

    OrderItem _order;
    bool _busy = false;
};

class VelnorOrdersPageModel : public VelnorViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "loading", "error" or "data" (a reload keeps "data").
    Q_PROPERTY(QString status READ status NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    // The orders load again (a pull) while the last list stays shown.
    Q_PROPERTY(bool refreshing READ refreshing NOTIFY changed)
    // The order cards (VelnorOrderCardModel), in the list's order.
    Q_PROPERTY(QVariantList cards READ cardList NOTIFY changed)
public:
    explicit VelnorOrdersPageModel(QObject *parent = nullptr);
    explicit VelnorOrdersPageModel(VelnorScreenEnv env, QObject *parent = nullptr);
    ~VelnorOrdersPageModel() override;

    QString title() const;
    QString status() const;
    QString error() const;
    bool refreshing() const { return velnor::asyncRefreshing(_orders); }
    QList<QObject *> cards() const { return _cards; }
    QVariantList cardList() const;

    Q_INVOKABLE void retry();

Q_SIGNALS:
    void changed();

private:
    using OrdersValue = state::AsyncValue<std::vector<OrderItem>>;
    void _rebuildCards();

    OrdersValue _orders;
    QList<QObject *> _cards;
    state::ProviderSubscription<OrdersValue> _subscription;
};
