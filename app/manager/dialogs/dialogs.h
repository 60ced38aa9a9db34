#pragma once
// The one entry through which code outside a screen (actions, start-up, link
// handling, payment steps) asks a question, confirms, opens an outside link
// after asking, asks for a profile's age secret key or shows a notice. It
// finds the place in the view tree itself: dialogs go on the navigator of the
// alert route that holds the keyboard focus (climbing nested navigators), else
// on the root navigator; notices go to the status manager above the root
// navigator's current page. Outside text is always shown as plain text.
//
//   Dialogs::install();                                   // once, when the window is up
//   auto ok = co_await dialogs().showMessage("Delete?", {.destructive = true});
//   co_await dialogs().openUrl("https://example.com/terms");

#include "providers/shell_services.h"

#include <QString>
#include <QUrl>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <optional>
#include <string>

class QQuickItem;

struct MessageDialogOptions {
    std::optional<std::string> title;       // the localised "Tip" when none
    std::optional<std::string> cancelText;  // "Cancel" when none
    std::optional<std::string> confirmText; // "Confirm" when none
    bool cancelable = true;
    bool destructive = false;
    bool dismissible = true;
    QQuickItem *context = nullptr; // Dialogs::context() when null
};

class Dialogs : public DialogsService {
public:
    // Hands an URL to the system (the default browser); injectable for tests.
    using UrlOpener = std::function<void(const QUrl &url)>;
    // Starts the system's browser on an URL; false when none could be started.
    using Browser = std::function<bool(const QUrl &url)>;

    // Makes this object the state's dialogs service.
    static void install();

    // Where a dialog without an explicit context opens (null without a root navigator).
    QQuickItem *context() const;

    // Shows the QML component at `url` (created with `properties`) as a
    // floating dialog; its result, or none when it closed without one.
    QCoro::Task<std::optional<QVariant>> showCommonDialog(QUrl url, QVariantMap properties,
                                                         QQuickItem *context = nullptr, bool dismissible = true);
    QCoro::Task<std::optional<bool>> showMessage(std::string message, MessageDialogOptions options);
    // Asks, then opens only web addresses (http, https): another scheme is
    // refused and logged by its scheme alone; an address that does not parse
    // fails after the confirmation. The outcome: none when the user declined
    // or the address was refused, true when the browser took it, false when
    // no browser could be started (logged too).
    QCoro::Task<std::optional<bool>> openUrl(std::string url);
    // A test's stand-in for the browser, which takes every address.
    void setUrlOpener(UrlOpener opener) { _opener = std::move(opener); }
    // Replaces the system's browser (tests); empty restores it.
    void setBrowser(Browser browser) { _browser = std::move(browser); }

    // Takes back a notice that no longer holds (StatusManagerState::withdraw).
    void withdrawNotifier(const std::string &text, MessageLevel level);

    // DialogsService
    void showNotifier(const std::string &text, MessageLevel level = MessageLevel::info,
                      std::optional<MessageActionState> actionState = std::nullopt) override;
    QCoro::Task<std::optional<bool>> showMessage(std::string message, std::optional<std::string> title,
                                                 bool cancelable = true) override;
    QCoro::Task<std::optional<std::string>> showAgeSecretKeyInput() override;

private:
    UrlOpener _opener;
    Browser _browser;
};

// The process's dialogs (lazy).
Dialogs &dialogs();

namespace AppContextExtension {
// A notice through the status manager above `context`; dropped without one.
void showNotifier(const QQuickItem *context, const std::string &text, MessageLevel level = MessageLevel::info,
                  std::optional<MessageActionState> actionState = std::nullopt);
} // namespace AppContextExtension
