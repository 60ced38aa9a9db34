#pragma once
// What the settings pages' view models stand on: the state container they
// read and write (the app's own for a model made by QML, the test's for one
// made in a test), the messages of the current locale, and one `changed`
// signal that fires after any watched setting changed. Rows read their
// values on demand; nothing is copied between events.
//
// Texts handed to QML here (rule lines, Wi-Fi names, user agents, hosts,
// interface names) are plain text: the pages show them with plain-text
// labels, never as rich text.

#include "l10n/app_localizations.h"
#include "providers/state/container.h"

#include <QObject>
#include <QString>

#include <memory>
#include <optional>
#include <vector>

class SettingsViewModel : public QObject {
    Q_OBJECT
public:
    // The app's container (made by QML).
    explicit SettingsViewModel(QObject *parent = nullptr);
    SettingsViewModel(state::ProviderContainer &container, QObject *parent = nullptr);

    state::ProviderContainer &container() const { return *_container; }
    static AppLocalizations l10n() { return currentAppLocalizations(); }

Q_SIGNALS:
    void changed();

protected:
    // Fires `changed` after each change of the provider's value.
    template <class P>
    void watch(const P &provider)
    {
        SettingsViewModel *self = this;
        std::weak_ptr<bool> alive = _alive;
        auto subscription = _container->listen(provider, [self, alive](const auto *, const auto &) {
            if (alive.lock())
                Q_EMIT self->changed();
        });
        _subscriptions.push_back(state::keptSubscription(std::move(subscription)));
    }

private:
    state::ProviderContainer *_container;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
    std::vector<std::shared_ptr<void>> _subscriptions;
};

// Optional texts for QML: none becomes the empty text.
inline QString orEmpty(const std::optional<QString> &text) { return text.value_or(QString()); }
