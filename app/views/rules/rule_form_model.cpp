/*
 * Holds an editable copy of one rule's fields, taken from a given rule or from defaults, and turns
 * them back into a Rule on submit. The setters store a value and signal a change when it differs,
 * so a two-way binding settles. The first problem is worked out from the current fields at each
 * request instead of being stored; a failed submit sets the flag that lets it show. Nothing is
 * saved here: the caller receives the finished rule and stores it.
 */
#include "views/rules/rule_form_model.h"

#include "common/identifiers.h"
#include "enum/enum_support.h"
#include "models/input_parsing.h"
#include "providers/global_state.h"

namespace {

QString actionText(RuleAction action) { return QString::fromStdString(ruleActionCoreText(action)); }

} // namespace

RuleFormModel::RuleFormModel(QObject *parent) : RuleFormModel(globalState().container(), std::nullopt, parent) {}

RuleFormModel::RuleFormModel(state::ProviderContainer &container, std::optional<Rule> rule, QObject *parent)
    : SettingsViewModel(container, parent), _rule(std::move(rule))
{
    // Without a rule the form starts on the first offered action and the first built-in target,
    // with empty content, which issue() refuses until something is typed.
    _action = _rule ? _rule->ruleAction : RuleActionExt::addedRuleActions().front();
    _target = _rule && _rule->ruleTarget ? QString::fromStdString(*_rule->ruleTarget)
                                         : QString::fromStdString(RuleTargetExt::ruleTargetNames().front());
    _content = _rule && _rule->content ? QString::fromStdString(*_rule->content) : QString();
    _noResolve = _rule && _rule->noResolve;
    _src = _rule && _rule->src;
}

QString RuleFormModel::action() const { return actionText(_action); }

void RuleFormModel::setAction(const QString &name)
{
    // The search covers the whole enum, not just the actions offered for new rules, so an edited
    // rule may hold an action outside that list. A name that matches nothing leaves the form
    // unchanged.
    for (RuleAction each : enumValues<RuleAction>()) {
        if (actionText(each) == name && each != _action) {
            _action = each;
            Q_EMIT changed();
        }
    }
}

QStringList RuleFormModel::actions() const
{
    QStringList out;
    for (RuleAction each : RuleActionExt::addedRuleActions())
        out << actionText(each);
    return out;
}

void RuleFormModel::setContent(const QString &text)
{
    // Cut before comparing: with 1024 characters stored, one more typed at the end is dropped, the
    // texts are equal and no change is signalled.
    const QString limited = TextInputLimits::takeCharacters(text, contentMaxLength);
    if (limited == _content)
        return;
    _content = limited;
    Q_EMIT changed();
}

void RuleFormModel::setTarget(const QString &target)
{
    if (target == _target)
        return;
    _target = target;
    Q_EMIT changed();
}

QStringList RuleFormModel::targets() const
{
    QStringList names;
    for (const std::string &name : RuleTargetExt::ruleTargetNames())
        names << QString::fromStdString(name);
    names << QStringLiteral("MATCH");
    // This checks the current target, so one outside the built-in names still has an entry to be
    // shown as chosen.
    if (!names.contains(_target))
        names.prepend(_target);
    return names;
}

QString RuleFormModel::targetLabel(const QString &target) const
{
    return target == QLatin1String("MATCH") ? l10n().matchTarget() : target;
}

void RuleFormModel::setNoResolve(bool on)
{
    if (on == _noResolve)
        return;
    _noResolve = on;
    Q_EMIT changed();
}

void RuleFormModel::setSrc(bool on)
{
    if (on == _src)
        return;
    _src = on;
    Q_EMIT changed();
}

bool RuleFormModel::showsParams() const { return RuleActionExt::hasParams(_action); }

std::optional<std::pair<RuleFormModel::Field, QString>> RuleFormModel::issue() const
{
    const AppLocalizations t = l10n();
    if (_content.isEmpty())
        return std::pair{Field::content, t.emptyTip(t.content())};
    // The payload check gets a throwaway rule with a placeholder id, so no real identifier is used
    // up each time the form asks for its problem.
    Rule trial;
    trial.id = -1;
    trial.ruleAction = _action;
    trial.content = _content.toStdString();
    if (auto error = RuleExt::payloadError(trial))
        return std::pair{Field::content, RulePayloadErrorExt::getMessage(*error, t)};
    if (_target.isEmpty())
        return std::pair{Field::target, t.splitStrategyNotEmpty()};
    return std::nullopt;
}

QString RuleFormModel::error() const
{
    if (!_submitted)
        return {};
    const auto found = issue();
    return found ? found->second : QString();
}

bool RuleFormModel::contentInError() const
{
    const auto found = issue();
    return _submitted && found && found->first == Field::content;
}

std::optional<Rule> RuleFormModel::submit()
{
    if (issue()) {
        _submitted = true;
        Q_EMIT changed();
        return std::nullopt;
    }
    // Editing starts from the original rule, which keeps its id and whatever else the form does
    // not set; a new rule draws a fresh id.
    Rule rule = _rule ? *_rule : Rule{};
    if (!_rule) {
        rule.id = snowflake().id();
        rule.ruleAction = RuleAction::DOMAIN;
    }
    rule.ruleAction = _action;
    rule.content = _content.toStdString();
    rule.ruleTarget = _target.toStdString();
    rule.noResolve = _noResolve;
    rule.src = _src;
    return rule;
}
