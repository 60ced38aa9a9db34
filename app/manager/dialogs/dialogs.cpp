/*
 * Lets code without a view item of its own put up dialogs and notices, and turns the results of
 * dialogs into typed answers. Questions pass through showCommonDialog(), which picks the place,
 * loads a QML component there and suspends until the dialog reports its result; the callers then
 * accept only the type they expect. Opening a link is built on the message dialog and goes on only
 * after a yes. Notices take a shorter, synchronous path: from the root navigator's top page up to
 * the status manager above it.
 */
#include "manager/dialogs/dialogs.h"

#include "common/print.h"
#include "common/scheduling/completion.h"
#include "l10n/app_localizations.h"
#include "manager/status/status_manager_host.h"
#include "ui/navigation/dialog.h"
#include "ui/navigation/navigator.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlContext>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QUrl>

#include <stdexcept>

namespace {

const QString dialogsBase = QStringLiteral("qrc:/qt-project.org/imports/Velnor/Manager/");

// An item whose nearest navigator is `navigator`: its current route.
QQuickItem *placeOn(Navigator *navigator)
{
    if (!navigator)
        return nullptr;
    // A navigator without a route on top stands in for the route, so the caller still gets an item
    // in the tree.
    QQuickItem *top = navigator->top();
    return top ? top : navigator;
}

// Climbs the visual parents because an item made in C++ may have no QML engine of its own, while
// one further up does.
QQmlEngine *engineAt(const QQuickItem *item)
{
    for (const QQuickItem *p = item; p; p = p->parentItem()) {
        if (QQmlEngine *engine = qmlEngine(p))
            return engine;
    }
    return nullptr;
}

// An absent value leaves the key out of the map, whereas an empty string is present and is passed
// on as it is.
void setText(QVariantMap &properties, const QString &name, const std::optional<std::string> &value)
{
    if (value)
        properties.insert(name, QString::fromStdString(*value));
}

} // namespace

Dialogs &dialogs()
{
    // Lives from the first call until the program exits, so the plain pointer that install() hands
    // out does not dangle while the program runs.
    static Dialogs instance;
    return instance;
}

void Dialogs::install()
{
    shellServices().dialogs = &dialogs();
}

// Starts at the focused item and climbs one navigator per pass until it meets an alert route. With
// the focus on a page of a navigator nested in an alert, the first pass finds the page's route and
// moves to the nested navigator; the second finds the alert and answers with the top of the
// navigator that holds it.
QQuickItem *Dialogs::context() const
{
    Navigator *root = Navigator::root();
    QQuickItem *element = nullptr;
    // The cast gives null both when no window has the focus and when the focused one is not a Qt
    // Quick window; the root navigator then serves.
    if (auto *window = qobject_cast<QQuickWindow *>(QGuiApplication::focusWindow()))
        element = window->activeFocusItem();
    if (!element)
        return placeOn(root);
    while (element) {
        Route *route = Route::of(element);
        if (!route)
            break;
        if (qobject_cast<AlertRoute *>(route)) {
            Navigator *navigator = route->navigator();
            return placeOn(navigator ? navigator : root);
        }
        // Climb out of a nested navigator and look again from there.
        element = route->navigator();
    }
    return placeOn(root);
}

// The url and properties are taken by value because the coroutine outlives the calling expression.
// The raw context pointer is used only before the suspension, so it need not stay valid while the
// dialog is open.
QCoro::Task<std::optional<QVariant>> Dialogs::showCommonDialog(QUrl url, QVariantMap properties, QQuickItem *context,
                                                               bool dismissible)
{
    QQuickItem *at = context ? context : this->context();
    QQmlEngine *engine = engineAt(at);
    // With no place or no engine the task ends at once, and the caller sees the same empty result
    // as for a dialog closed without an answer.
    if (!at || !engine)
        co_return std::nullopt;
    auto done = OneShot<QVariant>::create();
    // Turns null when the engine is destroyed, so a build that comes too late gives no content
    // instead of using a dead engine.
    QPointer<QQmlEngine> guardedEngine(engine);
    auto build = [guardedEngine, url, properties](AlertRoute *) -> QQuickItem * {
        if (!guardedEngine)
            return nullptr;
        QQmlComponent component(guardedEngine, url);
        QObject *object = component.createWithInitialProperties(properties);
        auto *content = qobject_cast<QQuickItem *>(object);
        // Covers two failures: creation gave nothing, where the delete has no effect, and the root
        // object is no QQuickItem, where the delete frees it.
        if (!content) {
            CommonPrint::log("dialog: " + component.errorString());
            delete object;
            return nullptr;
        }
        // Keeps the JavaScript garbage collector from deleting the content; its lifetime is left
        // to the C++ side.
        QQmlEngine::setObjectOwnership(content, QQmlEngine::CppOwnership);
        return content;
    };
    showFloatingDialog(at, std::move(build), dismissible, [done](const QVariant &result) { done->complete(result); });
    std::optional<QVariant> result = co_await done->wait();
    if (!result || !result->isValid())
        co_return std::nullopt;
    co_return result;
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(std::string message, MessageDialogOptions options)
{
    QVariantMap properties{
        {QStringLiteral("message"), QString::fromStdString(message)},
        {QStringLiteral("cancelable"), options.cancelable},
        {QStringLiteral("destructive"), options.destructive},
    };
    // A text left out takes the localised default of the dialog.
    setText(properties, QStringLiteral("heading"), options.title);
    setText(properties, QStringLiteral("cancelText"), options.cancelText);
    setText(properties, QStringLiteral("confirmText"), options.confirmText);
    const auto result = co_await showCommonDialog(QUrl(dialogsBase + QStringLiteral("MessageDialog.qml")), properties,
                                                  options.context, options.dismissible);
    // The type must match exactly, since toBool() converts other types: a result of the integer 1
    // gives none here, not true.
    if (!result || result->typeId() != QMetaType::Bool)
        co_return std::nullopt;
    co_return result->toBool();
}

QCoro::Task<std::optional<bool>> Dialogs::showMessage(std::string message, std::optional<std::string> title,
                                                      bool cancelable)
{
    MessageDialogOptions options;
    options.title = std::move(title);
    options.cancelable = cancelable;
    co_return co_await showMessage(std::move(message), std::move(options));
}

QCoro::Task<std::optional<bool>> Dialogs::openUrl(std::string url)
{
    MessageDialogOptions options;
    options.title = currentAppLocalizations().externalLink().toStdString();
    options.confirmText = currentAppLocalizations().go().toStdString();
    // The address is copied rather than moved because it is parsed after the dialog closes.
    const std::optional<bool> go = co_await showMessage(url, std::move(options));
    // One comparison covers both a dialog closed without an answer and an explicit no.
    if (go != true)
        co_return std::nullopt;
    // Strict mode rejects malformed text that the tolerant default would repair. Text such as
    // "example.com/terms" still parses, as a relative address, so the empty scheme is tested too.
    const QUrl parsed(QString::fromStdString(url), QUrl::StrictMode);
    if (!parsed.isValid() || parsed.scheme().isEmpty())
        throw std::invalid_argument("not a valid address");
    const QString scheme = parsed.scheme().toLower();
    // An http or https address that names no host is refused as well, and the log line then
    // carries that scheme.
    if ((scheme != QLatin1String("http") && scheme != QLatin1String("https")) || parsed.host().isEmpty()) {
        CommonPrint::log(QStringLiteral("openUrl: refused an address of scheme \"%1\"").arg(scheme));
        co_return std::nullopt;
    }
    // The opener goes before the browser and reports nothing back, so the outcome is true once it
    // has been called.
    if (_opener) {
        _opener(parsed);
        co_return true;
    }
    const bool opened = _browser ? _browser(parsed) : QDesktopServices::openUrl(parsed);
    if (!opened)
        CommonPrint::log(QStringLiteral("openUrl: no browser could be started"));
    co_return opened;
}

void Dialogs::showNotifier(const std::string &text, MessageLevel level, std::optional<MessageActionState> actionState)
{
    Navigator *root = Navigator::root();
    QQuickItem *current = root ? root->top() : nullptr;
    if (!current)
        return;
    AppContextExtension::showNotifier(current, text, level, std::move(actionState));
}

// Starts from the same page as showNotifier(), so it reaches the manager that took the notice as
// long as that page has the same one above it.
void Dialogs::withdrawNotifier(const std::string &text, MessageLevel level)
{
    Navigator *root = Navigator::root();
    QQuickItem *current = root ? root->top() : nullptr;
    if (StatusManagerHost *manager = current ? StatusManagerHost::of(current) : nullptr)
        manager->state().withdraw(text, level);
}

QCoro::Task<std::optional<std::string>> Dialogs::showAgeSecretKeyInput()
{
    const auto result = co_await showCommonDialog(QUrl(dialogsBase + QStringLiteral("AgeSecretKeyDialog.qml")), {});
    // Any string the dialog returns is passed on unchanged, an empty one included.
    if (!result || result->typeId() != QMetaType::QString)
        co_return std::nullopt;
    co_return result->toString().toStdString();
}

namespace AppContextExtension {

void showNotifier(const QQuickItem *context, const std::string &text, MessageLevel level,
                  std::optional<MessageActionState> actionState)
{
    if (StatusManagerHost *manager = StatusManagerHost::of(context))
        manager->state().message(text, std::move(actionState), level);
}

} // namespace AppContextExtension
