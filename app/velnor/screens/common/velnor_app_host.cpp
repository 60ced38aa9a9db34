/*
 * Carries out what the account and store screens ask of the app: notifiers, questions, browser,
 * clipboard, dialogs and page changes. Requests that need an answer are coroutines that resume
 * when the dialog or page closes, and the payment wait then reads its answer from the model rather
 * than from the dialog. Pages are built from QML by one shared helper, either pushed on a
 * navigator or placed inside a host item. The navigation helpers work from the QML item they are
 * given and find its route, navigator or engine by themselves.
 */
#include "velnor/screens/common/velnor_app_host.h"

#include "common/print.h"
#include "common/scheduling/completion.h"
#include "manager/dialogs/dialogs.h"
#include "ui/motion/animation_controller.h"
#include "ui/navigation/base_navigator.h"
#include "ui/navigation/navigator.h"
#include "ui/sheets/sheets.h"
#include "velnor/screens/common/velnor_format.h"
#include "velnor/screens/payment/payment_wait_model.h"
#include "velnor/screens/common/velnor_glyphs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>

// Declared at global scope, because inside the unnamed namespace it would name a different
// function.
void qml_register_types_Velnor_Account();

namespace {

const QString accountBase = QStringLiteral("qrc:/qt-project.org/imports/Velnor/Account/");

QQmlEngine *engineOf(const QQuickItem *item)
{
    // An item without an engine of its own takes the nearest ancestor's; a null item skips the
    // loop and gives null.
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (QQmlEngine *engine = qmlEngine(p))
            return engine;
    }
    return nullptr;
}

// One address shared by the setter, the test and the opener; the reference lets the setter assign
// through it. It starts empty, which means no page.
QUrl &advancedSettingsPage()
{
    static QUrl page;
    return page;
}

// Makes the page of QML at `url`; inside `host` when one is given, parented
// before its bindings run so that the scopes above it are found.
QQuickItem *makeQmlPage(QQmlEngine *engine, const QUrl &url, QQuickItem *host = nullptr)
{
    QQmlComponent component(engine, url);
    QObject *object = component.beginCreate(engine->rootContext());
    auto *page = qobject_cast<QQuickItem *>(object);
    if (!page) {
        CommonPrint::log("page " + url.fileName() + ": " + component.errorString());
        // Something was created but it is not an item: its begun creation is finished before it is
        // deleted. When nothing was created, the delete of null does nothing.
        if (object)
            component.completeCreate();
        delete object;
        return nullptr;
    }
    if (host) {
        // The QObject parent ties the page's lifetime to the host; the parent item places it in
        // the visual tree. Neither call implies the other.
        page->setParent(host);
        page->setParentItem(host);
    }
    component.completeCreate();
    // Keeps the QML garbage collector from deleting a page that C++ code holds, even while it has
    // no parent.
    QQmlEngine::setObjectOwnership(page, QQmlEngine::CppOwnership);
    return page;
}

// Pushes the page of QML at `url` over the page that holds `context`.
PageResult *pushQmlPage(QQuickItem *context, const QUrl &url, std::function<void(const QVariant &)> done = {})
{
    QQmlEngine *engine = engineOf(context);
    if (!context || !engine)
        return nullptr;
    // The builder may run after this call has returned, so it holds the engine weakly and builds
    // nothing once the engine is gone.
    QPointer<QQmlEngine> guardedEngine(engine);
    return BaseNavigator::push(
        context,
        [guardedEngine, url](PageRoute *) -> QQuickItem * {
            return guardedEngine ? makeQmlPage(guardedEngine, url) : nullptr;
        },
        std::move(done));
}

} // namespace

namespace VelnorAccountTypes {
void registerTypes()
{
    // Taking the function's address makes the linker keep the registration code; volatile stops
    // the compiler from dropping the otherwise unused store.
    void (*volatile keep)() = &qml_register_types_Velnor_Account;
    Q_UNUSED(keep);
    VelnorGlyphs::registerGlyphs();
}
} // namespace VelnorAccountTypes

void VelnorAppHost::showError(const QString &text)
{
    dialogs().showNotifier(text.toStdString(), MessageLevel::error);
}

void VelnorAppHost::showSuccess(const QString &text)
{
    dialogs().showNotifier(text.toStdString(), MessageLevel::success);
}

void VelnorAppHost::withdrawError(const QString &text)
{
    dialogs().withdrawNotifier(text.toStdString(), MessageLevel::error);
}

// Only texts that are not empty are passed on, so the dialog options keep their own defaults for
// the rest.
QCoro::Task<std::optional<bool>> VelnorAppHost::ask(VelnorQuestion question)
{
    MessageDialogOptions options;
    if (!question.title.isEmpty())
        options.title = question.title.toStdString();
    if (!question.confirmText.isEmpty())
        options.confirmText = question.confirmText.toStdString();
    if (!question.cancelText.isEmpty())
        options.cancelText = question.cancelText.toStdString();
    options.destructive = question.destructive;
    co_return co_await dialogs().showMessage(question.message.toStdString(), std::move(options));
}

// Goes through openAddress, so the web address check applies here too; the answer is dropped.
QCoro::Task<void> VelnorAppHost::openUrl(QString address)
{
    auto opening = openAddress(std::move(address));
    co_await std::move(opening);
}

QCoro::Task<std::optional<bool>> VelnorAppHost::openAddress(QString address)
{
    // The backend's addresses reach the browser only as web addresses.
    if (!velnor::isWebAddress(address)) {
        CommonPrint::log(QStringLiteral("account screens: refused to open an address that is not a web address"));
        co_return std::nullopt;
    }
    auto opening = dialogs().openUrl(address.toStdString());
    co_return co_await std::move(opening);
}

QCoro::Task<void> VelnorAppHost::copyText(QString text)
{
    // A copier that was set replaces the clipboard entirely; without either, the text is dropped
    // silently.
    if (_copy)
        _copy(text);
    else if (QClipboard *clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    co_return;
}

QCoro::Task<std::optional<PaymentMethod>> VelnorAppHost::pickPaymentMethod(std::vector<PaymentMethod> methods)
{
    // Names keep the order of the methods, so the number the dialog returns is an index into both
    // lists.
    QStringList names;
    for (const PaymentMethod &method : methods)
        names.append(QString::fromStdString(method.name));
    QVariantMap properties;
    properties.insert(QStringLiteral("names"), names);
    const auto result = co_await dialogs().showCommonDialog(
        QUrl(accountBase + QStringLiteral("VelnorPaymentMethodDialog.qml")), properties);
    if (!result)
        co_return std::nullopt;
    bool isNumber = false;
    const int index = result->toInt(&isNumber);
    // Guards the lookup below: with three methods 0 to 2 pass, while 3, -1 or a result that is not
    // a number counts as no choice.
    if (!isNumber || index < 0 || index >= int(methods.size()))
        co_return std::nullopt;
    co_return methods[std::size_t(index)];
}

QCoro::Task<bool> VelnorAppHost::showPaymentWait(VelnorPaymentWaitModel &model)
{
    // The model belongs to the caller and may be destroyed while the dialog is open, hence a check
    // before each use after the wait.
    QPointer<VelnorPaymentWaitModel> guarded(&model);
    // Closed only by the model (paid, cancelled, "Back"), never by a tap outside.
    QVariantMap properties;
    properties.insert(QStringLiteral("model"), QVariant::fromValue(static_cast<QObject *>(&model)));
    auto shown = dialogs().showCommonDialog(QUrl(accountBase + QStringLiteral("VelnorPaymentWaitDialog.qml")),
                                            properties, nullptr, /*dismissible=*/false);
    co_await std::move(shown);
    // The dialog went away without the model closing it (its screen left).
    if (guarded && !guarded->closed())
        guarded->dismiss();
    // Without a model there is no result left to await, so the answer is false.
    if (!guarded)
        co_return false;
    co_return co_await guarded->result();
}

QCoro::Task<void> VelnorAppHost::openOrdersPage()
{
    Completion closed;
    // The page's done callback is what ends the wait. If nothing could be pushed it would not run,
    // so the method returns instead of waiting forever.
    if (!pushQmlPage(dialogs().context(), QUrl(accountBase + QStringLiteral("VelnorOrdersPage.qml")),
                     [closed](const QVariant &) mutable { closed.complete(); }))
        co_return;
    co_await closed.wait();
}

VelnorAppHost &VelnorAppHost::install()
{
    // The static lives until the process ends, so the environment's pointer to it stays valid; a
    // repeated call installs the same host.
    static VelnorAppHost host;
    VelnorScreenEnv::app().host = &host;
    return host;
}

bool VelnorNav::close(QQuickItem *item, const QVariant &result)
{
    Route *route = item ? Route::of(item) : nullptr;
    Navigator *navigator = route ? route->navigator() : nullptr;
    // Popping removes the top route, so a route with another one above it is refused; otherwise
    // the wrong page would close and receive the result.
    if (!navigator || navigator->top() != route)
        return false;
    return navigator->pop(result);
}

void VelnorNav::popToFirst(QQuickItem *item)
{
    Navigator *navigator = item ? Navigator::of(item) : nullptr;
    // A page's own navigator may be a sheet's: climb to the one with pages.
    while (navigator && navigator->depth() <= 1) {
        // The search goes on from the navigator's parent item, to reach the one around it. With
        // none outside, the loop stops at the innermost navigator it could reach.
        Navigator *outer = navigator->parentItem() ? Navigator::of(navigator->parentItem()) : nullptr;
        if (!outer)
            break;
        navigator = outer;
    }
    // The pop is in the condition: depth 3 takes two pops, and a pop that reports false ends the
    // loop instead of repeating forever.
    while (navigator && navigator->depth() > 1 && navigator->pop()) {
    }
}

void VelnorNav::own(QObject *object, QObject *owner)
{
    if (!object || !owner)
        return;
    // The parent link deletes the object with its owner, and C++ ownership keeps the garbage
    // collector from taking it earlier.
    object->setParent(owner);
    QQmlEngine::setObjectOwnership(object, QQmlEngine::CppOwnership);
}

bool VelnorNav::hasAdvancedSettings() { return !advancedSettingsPage().isEmpty(); }

void VelnorNav::openAdvancedSettings(QQuickItem *item)
{
    QQmlEngine *engine = engineOf(item);
    if (!hasAdvancedSettings() || !item || !engine)
        return;
    // Opened as the account page's other rows open theirs (a page on a
    // narrow window, a side sheet on a wide one).
    QPointer<QQmlEngine> guardedEngine(engine);
    // Copied, so a later change of the shared address does not affect a page already being opened.
    const QUrl url = advancedSettingsPage();
    ::showExtend(item, [guardedEngine, url](QQuickItem *host) -> QQuickItem * {
        return guardedEngine ? makeQmlPage(guardedEngine, url, host) : nullptr;
    });
}

// Sends no signal, so a QML binding that has already read hasAdvancedSettings does not update by
// itself.
void VelnorNav::setAdvancedSettingsPage(const QUrl &page) { advancedSettingsPage() = page; }
