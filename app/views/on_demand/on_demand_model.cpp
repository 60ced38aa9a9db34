/*
 * Edits an ordered list of names held in excludeSSIDsProvider, beside a selection that lives only
 * in this model. Each edit builds a complete new list from names() and hands it to _write, while
 * selection changes go through PageSelection, whose callback emits the same changed signal. The
 * selection stores the names themselves, not positions, so reordering does not disturb it.
 */
#include "views/on_demand/on_demand_model.h"

#include "views/rules/rules_glyphs.h"

#include "common/collections.h"
#include "models/input_parsing.h"
#include "providers/config.h"

OnDemandModel::OnDemandModel(QObject *parent)
    : SettingsViewModel(parent), _selection(container(), [this] { Q_EMIT changed(); })
{
    RulesGlyphs::registerGlyphs();
    watch(excludeSSIDsProvider);
}

OnDemandModel::OnDemandModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent), _selection(container, [this] { Q_EMIT changed(); })
{
    RulesGlyphs::registerGlyphs();
    watch(excludeSSIDsProvider);
}

QStringList OnDemandModel::names() const
{
    QStringList out;
    for (const std::string &name : container().read(excludeSSIDsProvider))
        out << QString::fromStdString(name);
    return out;
}

QStringList OnDemandModel::selected() const
{
    QStringList out;
    for (const std::string &id : _selection.ids())
        out << QString::fromStdString(id);
    return out;
}

QString OnDemandModel::dialogTitle(const QString &, bool editing) const
{
    return editing ? l10n().editSsid() : l10n().addSsid();
}

std::optional<QString> OnDemandModel::validate(const QString &text, const std::optional<QString> &edited,
                                               const QStringList &existing) const
{
    const QString ssid = QStringLiteral("SSID");
    if (text.isEmpty())
        return l10n().emptyTip(ssid);
    // While editing, the name's own old text is allowed. With Home and Cafe listed, Home may stay
    // Home but not become Cafe; when adding, edited is empty and both are refused.
    if (existing.contains(text) && text != edited)
        return l10n().existsTip(ssid);
    return std::nullopt;
}

QString OnDemandModel::validateName(const QString &text, const QString &edited, bool editing) const
{
    // Cut exactly as addOrUpdate cuts, so the dialog judges the text that would be stored.
    return orEmpty(validate(TextInputLimits::takeCharacters(text, maxLength), editing ? std::optional(edited) : std::nullopt,
                            names()));
}

void OnDemandModel::addOrUpdate(const QString &text, const std::optional<QString> &edited)
{
    const QString name = TextInputLimits::takeCharacters(text, maxLength);
    // Refused text is dropped silently, and an unchanged name returns early so that it keeps its
    // place.
    if (validate(name, edited, names()) || name == edited)
        return;
    QStringList next;
    // Editing A to D in A, B, C gives B, C, D. Repeated stored names are reduced to their first
    // occurrence on the way.
    for (const QString &each : names())
        if (!next.contains(each) && each != edited)
            next << each;
    next << name;
    _write(next);
}

void OnDemandModel::reorder(int oldIndex, int newIndex)
{
    const QStringList current = names();
    // Checked before the casts below, where a negative index would become a huge size_t.
    if (oldIndex < 0 || newIndex < 0 || oldIndex >= current.size() || newIndex >= current.size())
        return;
    _write(ListExt::copyAndReorder(current, std::size_t(oldIndex), std::size_t(newIndex)));
}

void OnDemandModel::toggle(const QString &name) { _selection.toggle(name.toStdString()); }

void OnDemandModel::selectAll()
{
    OrderedSet<std::string> all;
    for (const QString &name : names())
        all.add(name.toStdString());
    _selection.selectAll(all);
}

void OnDemandModel::deleteSelected()
{
    // A copy, compared by name, so every listed occurrence of a selected name goes.
    const OrderedSet<std::string> chosen = _selection.ids();
    QStringList kept;
    for (const QString &name : names())
        if (!chosen.contains(name.toStdString()))
            kept << name;
    _write(kept);
    _selection.set({});
}

void OnDemandModel::_write(const QStringList &names)
{
    std::vector<std::string> list;
    for (const QString &name : names)
        list.push_back(name.toStdString());
    // The current value is ignored: callers must pass the full list.
    container().notifier(excludeSSIDsProvider)->update([&](const std::vector<std::string> &) { return list; });
}
