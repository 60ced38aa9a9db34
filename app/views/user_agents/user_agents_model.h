#pragma once
// The "User-Agent" page: the saved user agents (the app settings' list) and
// the current choice (the patch config's global user agent, none for
// "Default"). The entries shown are the saved ones without repeats, then the
// current choice when it is not among them; every change saves the entries
// shown, so a choice not yet saved is saved with it. Entries are handed to
// QML as plain text.

#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>

class UserAgentsModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList entries READ entries NOTIFY changed)
    // "" while "Default" is chosen.
    Q_PROPERTY(QString selected READ selectedText NOTIFY changed)
    Q_PROPERTY(bool defaultSelected READ defaultSelected NOTIFY changed)
    Q_PROPERTY(bool canSort READ canSort NOTIFY changed)
public:
    static constexpr int maxLength = 512;

    explicit UserAgentsModel(QObject *parent = nullptr);
    explicit UserAgentsModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const { return l10n().userAgent(); }
    // The question before deleting an entry.
    QString deleteQuestion() const { return l10n().deleteTip(l10n().userAgent()); }
    static QStringList visibleUserAgents(const QStringList &saved, const std::optional<QString> &current);
    QStringList entries() const;
    std::optional<QString> selected() const;
    QString selectedText() const { return selected().value_or(QString()); }
    bool defaultSelected() const { return !selected().has_value(); }
    bool canSort() const { return entries().size() > 1; }

    // The dialog's check of a text ("" when it passes), for adding or editing `edited`.
    std::optional<QString> validate(const QString &text, const std::optional<QString> &edited,
                                    const QStringList &shown) const;
    Q_INVOKABLE QString validateEntry(const QString &text, const QString &edited, bool editing) const;

    void select(const std::optional<QString> &entry);
    Q_INVOKABLE void selectEntry(const QString &entry) { select(entry); }
    Q_INVOKABLE void selectDefault() { select(std::nullopt); }
    // The dialog's results (the text trimmed); a text the check refuses changes nothing.
    Q_INVOKABLE void add(const QString &text);
    Q_INVOKABLE void edit(const QString &entry, const QString &text);
    // Asks through the app's message dialog ("Tip", the delete question, a
    // destructive "Delete") and removes the entry when confirmed.
    Q_INVOKABLE void askDelete(const QString &entry);
    void remove(const QString &entry);
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);

private:
    void _save(const QStringList &list);
};
