#pragma once
// The account and store screens' host in the app: toasts go to the status
// manager above the current page, questions and outside links to Dialogs,
// texts to the clipboard, and the payment-method choice and the payment
// wait dialog open as floating dialogs of this module; the orders page is
// pushed on the navigator of the current page. `install()` makes it the
// host of the process-wide environment, so view models made from QML use it.
// Only absolute http and https addresses reach the browser.

#include "velnor/screens/common/velnor_screen_env.h"

#include <QObject>
#include <QQuickItem>
#include <QUrl>
#include <QVariant>
#include <QtQml/qqmlregistration.h>

#include <functional>

class QQmlEngine;
class QJSEngine;

class VelnorAppHost : public VelnorScreenHost {
public:
    // Copies texts (the system clipboard by default); tests record.
    using CopyText = std::function<void(const QString &text)>;

    void showError(const QString &text) override;
    void showSuccess(const QString &text) override;
    void withdrawError(const QString &text) override;
    QCoro::Task<std::optional<bool>> ask(VelnorQuestion question) override;
    QCoro::Task<void> openUrl(QString address) override;
    QCoro::Task<std::optional<bool>> openAddress(QString address) override;
    QCoro::Task<void> copyText(QString text) override;
    QCoro::Task<std::optional<PaymentMethod>> pickPaymentMethod(std::vector<PaymentMethod> methods) override;
    QCoro::Task<bool> showPaymentWait(VelnorPaymentWaitModel &model) override;
    QCoro::Task<void> openOrdersPage() override;

    void setCopyText(CopyText copy) { _copy = std::move(copy); }

    // The app's host, made the host of VelnorScreenEnv::app().
    static VelnorAppHost &install();

private:
    CopyText _copy;
};

// Keeps the registration of Velnor.Account in a static build.
namespace VelnorAccountTypes {
void registerTypes();
}

// What the screens' QML needs of navigation beyond the kit: closing the
// route that holds an item with a result, popping to the first route,
// handing an object made by a view model to the page that shows it, and
// opening the app's advanced settings, a page of another module whose
// address the application root hands in.
class VelnorNav : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_SINGLETON
public:
    using QObject::QObject;
    static VelnorNav *create(QQmlEngine *, QJSEngine *) { return new VelnorNav; }

    // Pops the route that holds `item` with `result`; false without one.
    Q_INVOKABLE static bool close(QQuickItem *item, const QVariant &result = {});
    // Pops the navigator that holds `item` to its first route.
    Q_INVOKABLE static void popToFirst(QQuickItem *item);
    // `object` lives as long as `owner` (and no longer as long as QML holds it).
    Q_INVOKABLE static void own(QObject *object, QObject *owner);
    // Whether the app has an advanced settings page, and opening it from the
    // page that holds `item` (showExtend).
    Q_INVOKABLE static bool hasAdvancedSettings();
    Q_INVOKABLE static void openAdvancedSettings(QQuickItem *item);
    // The advanced settings page's QML address (empty: none).
    static void setAdvancedSettingsPage(const QUrl &page);
};
