/*
 * Manages the saved list of user agents and the one in use, which live in two places: the list in
 * the app settings, the choice in the Clash configuration patch. entries() merges both, and add,
 * edit, remove and reorder start from that merged list and write it back whole through _save(). A
 * chosen agent that was not saved is therefore saved by the next such change. Where a change
 * affects the chosen entry, the list is written first and the choice follows.
 */
#include "views/user_agents/user_agents_model.h"

#include "views/rules/rules_glyphs.h"

#include "common/collections.h"
#include "manager/dialogs/dialogs.h"
#include "models/input_parsing.h"
#include "providers/config.h"
#include "startup/error_hook.h"

#include <QPointer>

UserAgentsModel::UserAgentsModel(QObject *parent) : SettingsViewModel(parent)
{
    RulesGlyphs::registerGlyphs();
    watch(appSettingProvider);
    watch(patchClashConfigProvider);
}

UserAgentsModel::UserAgentsModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent)
{
    RulesGlyphs::registerGlyphs();
    watch(appSettingProvider);
    watch(patchClashConfigProvider);
}

// The first of several equal entries keeps its place, and a current agent not in the list goes
// last: saved A, B, A with current C gives A, B, C.
QStringList UserAgentsModel::visibleUserAgents(const QStringList &saved, const std::optional<QString> &current)
{
    QStringList shown;
    for (const QString &entry : saved)
        if (!shown.contains(entry))
            shown << entry;
    if (current && !shown.contains(*current))
        shown << *current;
    return shown;
}

QStringList UserAgentsModel::entries() const
{
    QStringList saved;
    for (const std::string &entry : container().read(appSettingProvider).userAgents)
        saved << QString::fromStdString(entry);
    return visibleUserAgents(saved, selected());
}

std::optional<QString> UserAgentsModel::selected() const
{
    const auto ua = container().read(patchClashConfigProvider).globalUa;
    return ua ? std::optional(QString::fromStdString(*ua)) : std::nullopt;
}

std::optional<QString> UserAgentsModel::validate(const QString &text, const std::optional<QString> &edited,
                                                 const QStringList &shown) const
{
    // The text is cut to length first and trimmed after. add() and edit() repeat these steps in
    // the same order, so what was checked is what gets stored.
    const QString trimmed = TextInputLimits::takeCharacters(text, maxLength).trimmed();
    if (trimmed.isEmpty())
        return l10n().emptyTip(l10n().userAgent());
    // An empty optional differs from every text, so a new entry is refused on any duplicate, while
    // an edited entry may keep its own text.
    if (trimmed != edited && shown.contains(trimmed))
        return l10n().existsTip(l10n().userAgent());
    return std::nullopt;
}

QString UserAgentsModel::validateEntry(const QString &text, const QString &edited, bool editing) const
{
    // The separate flag tells adding apart from editing, which an empty text alone could not do.
    return orEmpty(validate(text, editing ? std::optional(edited) : std::nullopt, entries()));
}

void UserAgentsModel::select(const std::optional<QString> &entry)
{
    container().notifier(patchClashConfigProvider)->update([&](PatchClashConfig patch) {
        patch.globalUa = entry ? std::optional(entry->toStdString()) : std::nullopt;
        return patch;
    });
}

void UserAgentsModel::add(const QString &text)
{
    const QStringList shown = entries();
    if (validate(text, std::nullopt, shown))
        return;
    _save(shown + QStringList{TextInputLimits::takeCharacters(text, maxLength).trimmed()});
}

void UserAgentsModel::edit(const QString &entry, const QString &text)
{
    const QStringList shown = entries();
    const QString trimmed = TextInputLimits::takeCharacters(text, maxLength).trimmed();
    // The last test covers an entry that has gone from the list in the meantime; indexOf would
    // give -1 for it below.
    if (validate(text, entry, shown) || trimmed == entry || !shown.contains(entry))
        return;
    QStringList next = shown;
    next[next.indexOf(entry)] = trimmed;
    _save(next);
    // _save() does not touch the choice, so selected() still returns the old text here and the
    // comparison holds. Until select() runs, entries() lists the old text as well, as the unsaved
    // current agent.
    if (selected() == entry)
        select(trimmed);
}

void UserAgentsModel::askDelete(const QString &entry)
{
    MessageDialogOptions options;
    options.title = l10n().tip().toStdString();
    options.confirmText = l10n().delete_().toStdString();
    options.destructive = true;
    // The lambda captures nothing and takes all it needs as parameters, because a coroutine copies
    // its parameters into its own frame. Captures would live in the temporary lambda object, which
    // is gone once this statement ends, while the dialog is still open.
    startUnawaited([](QPointer<UserAgentsModel> self, std::string question, MessageDialogOptions options,
                      QString entry) -> QCoro::Task<void> {
        auto asking = ::dialogs().showMessage(std::move(question), std::move(options)); // apart from the co_await
        const std::optional<bool> answer = co_await std::move(asking);
        // Only while the page is still shown.
        if (self && answer == true)
            self->remove(entry);
    }(QPointer<UserAgentsModel>(this), deleteQuestion().toStdString(), std::move(options), entry));
}

void UserAgentsModel::remove(const QString &entry)
{
    QStringList next = entries();
    next.removeAll(entry);
    _save(next);
    // Without clearing the choice, entries() would add the removed agent back as the current one.
    if (selected() == entry)
        select(std::nullopt);
}

void UserAgentsModel::reorder(int oldIndex, int newIndex)
{
    const QStringList shown = entries();
    // The positions refer to the merged list, as shown. Negative ones must be turned away before
    // the casts, which would make them huge.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= shown.size() || newIndex >= shown.size())
        return;
    _save(ListExt::copyAndReorder(shown, std::size_t(oldIndex), std::size_t(newIndex)));
}

void UserAgentsModel::_save(const QStringList &list)
{
    std::vector<std::string> saved;
    for (const QString &entry : list)
        saved.push_back(entry.toStdString());
    container().notifier(appSettingProvider)->update([&](AppSettingProps app) {
        app.userAgents = saved;
        return app;
    });
}
