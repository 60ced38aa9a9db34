/*
 * Drives the page of global rules: it mirrors the rules provider, filters the rules by the search
 * text and tracks which are selected. A provider change runs _refresh and then _changed, while a
 * search runs _changed alone; _changed hands the visible rules to the row model before it signals
 * the page. Row contents are not stored but built by rowOf when a view asks for them. Edits go to
 * the provider's notifier rather than into the local list, which is replaced when the provider
 * reports back.
 */
#include "views/rules/added_rules_model.h"

#include "views/rules/rules_glyphs.h"

#include "enum/enum_support.h"
#include "providers/database_providers.h"
#include "views/rules/rule_form_model.h"
#include "views/rules/rule_presets.h"

#include <QPointer>
#include <QVariantMap>

#include <set>

namespace {

SearchTexts ruleSearchTexts(const AddedRulesModel::SharedRule &rule)
{
    const auto fields = RuleExt::searchFields(*rule);
    return {QString::fromStdString(fields[0]), QString::fromStdString(fields[1])};
}

// What the rule matches on, taken from a different member depending on the action. MATCH has no
// payload, and a missing optional gives an empty string.
QString rulePayload(const Rule &rule)
{
    if (rule.ruleAction == RuleAction::MATCH)
        return {};
    if (rule.ruleAction == RuleAction::RULE_SET)
        return QString::fromStdString(rule.ruleProvider.value_or(""));
    return QString::fromStdString(rule.content.value_or(""));
}

} // namespace

// ---------------------------------------------------------------- rows

AddedRuleRows::AddedRuleRows(const AddedRulesModel &page) : _page(page) {}

int AddedRuleRows::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(_shown.size());
}

QVariant AddedRuleRows::data(const QModelIndex &index, int role) const
{
    // A view may ask with an outdated index, so the row is checked against the current list before
    // it is used.
    if (role != RuleRole || !index.isValid() || index.row() < 0 || std::size_t(index.row()) >= _shown.size())
        return {};
    return _page.rowOf(*_shown[std::size_t(index.row())]);
}

QHash<int, QByteArray> AddedRuleRows::roleNames() const { return {{RuleRole, "rule"}}; }

// A changed count resets the model. With an equal count the rows are only announced as changed, so
// views can keep their delegates. That happens even if the rules are the same, because the
// selected flag from rowOf may have changed.
void AddedRuleRows::show(std::vector<SharedRule> rules)
{
    if (rules.size() != _shown.size()) {
        beginResetModel();
        _shown = std::move(rules);
        endResetModel();
        return;
    }
    _shown = std::move(rules);
    // An empty list has no last row: index(-1) would be invalid, so nothing is emitted.
    if (!_shown.empty())
        Q_EMIT dataChanged(index(0), index(int(_shown.size()) - 1), {RuleRole});
}

// ---------------------------------------------------------------- page

AddedRulesModel::AddedRulesModel(QObject *parent)
    : SettingsViewModel(parent), _selection(container(), [this] { _changed(); })
{
    RulesGlyphs::registerGlyphs();
    // _refresh has to come before show, since visibleRules filters the _rules that it fills.
    _refresh();
    _rows.show(visibleRules());
}

AddedRulesModel::AddedRulesModel(state::ProviderContainer &container, QObject *parent)
    : SettingsViewModel(container, parent), _selection(container, [this] { _changed(); })
{
    RulesGlyphs::registerGlyphs();
    _refresh();
    _rows.show(visibleRules());
}

// The rows first, so that the page's bindings read them new.
void AddedRulesModel::_changed()
{
    _rows.show(visibleRules());
    Q_EMIT changed();
}

// Rebuilds the list and the id map from the provider. The first call also subscribes; later calls,
// made from that subscription, find it set and only reload.
void AddedRulesModel::_refresh()
{
    if (!_subscription) {
        // The listener can outlive the page, so it holds a QPointer, which turns null once the
        // page is destroyed.
        QPointer<AddedRulesModel> self(this);
        auto subscription = container().listen(globalRulesProvider, [self](const auto *, const auto &) {
            if (self) {
                self->_refresh();
                self->_changed();
            }
        });
        _subscription = state::keptSubscription(std::move(subscription));
    }
    // Records that did not change keep their objects, and with them their search texts.
    std::vector<Rule> list = container().notifier(globalRulesProvider)->value();
    std::vector<SharedRule> next;
    std::unordered_map<std::int64_t, SharedRule> byId;
    next.reserve(list.size());
    for (Rule &rule : list) {
        SharedRule shared;
        // The old map is searched while a new one is filled, so ids that vanished drop out at the
        // final swap. The rule is compared in full before it is moved from; an edited rule with
        // the same id therefore gets a new object.
        if (auto found = _byId.find(rule.id); found != _byId.end() && *found->second == rule)
            shared = found->second;
        else
            shared = std::make_shared<const Rule>(std::move(rule));
        // Uses shared->id because rule may have been moved from by now.
        byId.emplace(shared->id, shared);
        next.push_back(std::move(shared));
    }
    _rules = std::move(next);
    _byId = std::move(byId);
}

bool AddedRulesModel::loading() const
{
    const auto value = container().read(globalRulesProvider);
    // True only while there is no value yet. A reload over existing rules does not count, so the
    // list can stay on screen.
    return value.isLoading() && !value.valuePointer();
}

std::vector<AddedRulesModel::SharedRule> AddedRulesModel::visibleOf(const std::vector<SharedRule> &rules,
                                                                     const SearchQuery &query, SearchTextCache &cache)
{
    std::vector<SharedRule> visible;
    for (const SharedRule &rule : SearchIterableExt::whereMatches(rules, query, &ruleSearchTexts, &cache))
        visible.push_back(rule);
    return visible;
}

std::vector<AddedRulesModel::SharedRule> AddedRulesModel::visibleRules() const
{
    // The cache only remembers texts; the visible list is the same either way.
    return visibleOf(_rules, _query, const_cast<SearchTextCache &>(_searchTexts));
}

// Chooses text, colour and validity for a rule's target. The comparison ignores case but the
// stored spelling is shown: "direct" counts as DIRECT and appears as "direct". Sub-rules, unknown
// names and an empty target are marked invalid.
AddedRulesModel::TargetLook AddedRulesModel::targetLook(const Rule &rule, const AppLocalizations &l10n)
{
    TargetLook look;
    if (rule.ruleAction == RuleAction::SUB_RULE) {
        look.text = QString::fromStdString(rule.subRule.value_or(""));
        look.colorRole = QStringLiteral("error");
        look.invalid = true;
        return look;
    }
    const QString target = QString::fromStdString(rule.ruleTarget.value_or(""));
    const QString upper = target.toUpper();
    look.text = upper == QLatin1String("MATCH") ? l10n.matchTarget() : target;
    if (upper == QLatin1String("DIRECT") || upper == QLatin1String("COMPATIBLE"))
        look.colorRole = QStringLiteral("success");
    else if (upper == QLatin1String("REJECT") || upper == QLatin1String("REJECT-DROP"))
        look.colorRole = QStringLiteral("warning");
    else if (upper == QLatin1String("PASS") || upper == QLatin1String("PASS-RULE") || upper == QLatin1String("GLOBAL") ||
             upper == QLatin1String("MATCH"))
        look.colorRole = QStringLiteral("tertiary");
    else {
        look.colorRole = QStringLiteral("error");
        look.invalid = true;
    }
    return look;
}

QVariantMap AddedRulesModel::rowOf(const Rule &rule) const
{
    const TargetLook look = targetLook(rule, l10n());
    const auto actionName = enumName(rule.ruleAction);
    const QString action = QString::fromUtf8(actionName.data(), qsizetype(actionName.size()));
    // What assistive technology reads for the row: the action, then the target.
    const QString spoken = look.text.isEmpty() ? action : action + QStringLiteral(", ") + look.text;
    // The id travels as text because a JavaScript number in QML is exact only up to 2^53, less
    // than a 64-bit id can need.
    return QVariantMap{{QStringLiteral("id"), QString::number(rule.id)},
                       {QStringLiteral("action"), action},
                       {QStringLiteral("spoken"), spoken},
                       {QStringLiteral("payload"), rulePayload(rule)},
                       {QStringLiteral("target"), look.text},
                       {QStringLiteral("colorRole"), look.colorRole},
                       {QStringLiteral("invalid"), look.invalid},
                       {QStringLiteral("selected"), isSelected(rule.id)}};
}

void AddedRulesModel::search(const QString &text)
{
    _query = SearchQuery(text);
    _changed();
}

void AddedRulesModel::toggle(const QString &id) { _selection.toggle(id.toStdString()); }

// Passes only the ids the current search shows, in the decimal form that toggle and isSelected
// also work with.
void AddedRulesModel::selectAll()
{
    OrderedSet<std::string> visible;
    for (const SharedRule &rule : visibleRules())
        visible.add(std::to_string(rule->id));
    _selection.selectAll(visible);
}

// Deletes only rules that are both selected and visible. With 1, 2 and 3 selected and a search
// showing 2 and 3, those two are deleted and 1 stays selected. If no selected rule is visible,
// nothing happens.
void AddedRulesModel::deleteSelected()
{
    std::set<std::int64_t> ids;
    OrderedSet<std::string> kept = _selection.ids();
    for (const SharedRule &rule : visibleRules()) {
        const std::string key = std::to_string(rule->id);
        if (kept.contains(key)) {
            ids.insert(rule->id);
            kept.remove(key);
        }
    }
    if (ids.empty())
        return;
    container().notifier(globalRulesProvider)->delAll(ids);
    _selection.set(std::move(kept));
}

// Returns true when the page may be left. With a selection present, the first call only clears it
// and returns false.
bool AddedRulesModel::back()
{
    if (_selection.empty())
        return true;
    _selection.set({});
    return false;
}

void AddedRulesModel::reorder(int oldIndex, int newIndex)
{
    // Under a search, row numbers count the filtered list and would move the wrong rules in the
    // full one. Negative values must stop here, as the cast to std::size_t would make them huge.
    if (searching() || oldIndex < 0 || newIndex < 0)
        return;
    container().notifier(globalRulesProvider)->order(std::size_t(oldIndex), std::size_t(newIndex));
}

void AddedRulesModel::put(const Rule &rule) { container().notifier(globalRulesProvider)->put(rule); }

// False means nothing was stored, either for lack of a form or because submit gave no rule.
bool AddedRulesModel::submitForm(RuleFormModel *form)
{
    if (!form)
        return false;
    auto rule = form->submit();
    if (!rule)
        return false;
    put(*rule);
    return true;
}

// Text that is not a number, including an empty one, and unknown ids give nullptr. The shared
// pointer keeps the rule alive even if a refresh replaces the map.
AddedRulesModel::SharedRule AddedRulesModel::_ruleById(const QString &id) const
{
    bool ok = false;
    const qint64 value = id.toLongLong(&ok);
    if (!ok)
        return nullptr;
    const auto found = _byId.find(value);
    return found == _byId.end() ? nullptr : found->second;
}

// An id without a rule opens the form with none, as for adding. Otherwise the form gets its own
// copy, which later refreshes do not alter.
RuleFormModel *AddedRulesModel::makeForm(const QString &id)
{
    const SharedRule rule = _ruleById(id);
    return new RuleFormModel(container(), rule ? std::optional<Rule>(*rule) : std::nullopt, this);
}

RulePresetSheetModel *AddedRulesModel::makePresetSheet()
{
    QPointer<AddedRulesModel> self(this);
    return new RulePresetSheetModel(
        container(),
        [self](const std::vector<Rule> &rules) {
            if (self)
                self->container().notifier(globalRulesProvider)->putAll(rules);
        },
        this);
}

// Explains a row that targetLook marked invalid. Validity is not tested again here, so a valid
// rule would get the invalid-policy text too; ask only for rows whose invalid flag is set.
QString AddedRulesModel::infoMessage(const QString &id) const
{
    const SharedRule rule = _ruleById(id);
    if (!rule)
        return {};
    if (rule->ruleAction == RuleAction::SUB_RULE)
        return l10n().invalidSubRule(QString::fromStdString(rule->subRule.value_or("")));
    return l10n().invalidPolicy(QString::fromStdString(rule->ruleTarget.value_or("")));
}
