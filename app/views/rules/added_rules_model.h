#pragma once
// The added rules page: the global rules in stored order, searched (every
// word of the query in the rule's action name or configuration line), with
// a selection of their own; new and edited rules from the rule form, presets
// from the quick actions, drags (only without a query) and deletes go
// through the global rules notifier, which shows each change at once and
// writes the database behind it. A search text is computed once per rule
// record and kept while the record is shown. The list shows the rules
// through a list model whose rows are made only when a row is shown.

#include "common/text/search_query.h"
#include "models/rule.h"
#include "views/common/page_selection.h"
#include "views/common/settings_view_model.h"
#include "views/rules/rule_form_model.h"
#include "views/rules/rule_presets.h"

#include <QAbstractListModel>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <unordered_map>
#include <vector>

class AddedRulesModel;

// The visible rules for QML, one role: the row's record {id (text), action,
// payload, target, colorRole, invalid, selected}, made when it is read.
class AddedRuleRows : public QAbstractListModel {
    Q_OBJECT
    QML_ANONYMOUS
public:
    using SharedRule = std::shared_ptr<const Rule>;
    enum Role { RuleRole = Qt::UserRole + 1 };

    explicit AddedRuleRows(const AddedRulesModel &page);
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    const std::vector<SharedRule> &shown() const { return _shown; }
    // The rules to show: a list of the same length updates the rows in
    // place (and keeps the scroll position), another is shown anew.
    void show(std::vector<SharedRule> rules);

private:
    const AddedRulesModel &_page;
    std::vector<SharedRule> _shown;
};

class AddedRulesModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(bool searching READ searching NOTIFY changed)
    Q_PROPERTY(bool canReorder READ canReorder NOTIFY changed)
    Q_PROPERTY(bool selecting READ selecting NOTIFY changed)
    // The visible rules (AddedRuleRows) and how many there are.
    Q_PROPERTY(QObject *ruleRows READ ruleRows CONSTANT)
    Q_PROPERTY(int ruleCount READ ruleCount NOTIFY changed)
    // The empty state's title ("No Rule yet").
    Q_PROPERTY(QString emptyText READ emptyText CONSTANT)
public:
    using SharedRule = std::shared_ptr<const Rule>;

    explicit AddedRulesModel(QObject *parent = nullptr);
    explicit AddedRulesModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const { return l10n().addedRules(); }
    QString emptyText() const { return l10n().nullTip(l10n().rule()); }
    // The question before deleting the selected rules.
    Q_INVOKABLE QString deleteQuestion() const { return l10n().deleteMultipTip(l10n().rule()); }
    bool loading() const;
    bool searching() const { return _query.isNotEmpty(); }
    bool canReorder() const { return !searching(); }
    bool selecting() const { return !_selection.empty(); }
    QObject *ruleRows() { return &_rows; }
    int ruleCount() const { return _rows.rowCount(); }
    const std::vector<SharedRule> &shownRules() const { return _rows.shown(); }
    // One row's record: {id (text), action, spoken (what assistive technology reads),
    // payload, target, colorRole, invalid, selected}.
    QVariantMap rowOf(const Rule &rule) const;

    const std::vector<SharedRule> &rules() const { return _rules; }
    std::vector<SharedRule> visibleRules() const;
    // The rules the query lets through, in order; each rule's search text
    // (its action's name and configuration line, lower case) comes from `cache`.
    static std::vector<SharedRule> visibleOf(const std::vector<SharedRule> &rules, const SearchQuery &query,
                                             SearchTextCache &cache);
    const SearchTextCache &searchTexts() const { return _searchTexts; }

    Q_INVOKABLE void search(const QString &text);
    Q_INVOKABLE void toggle(const QString &id);
    bool isSelected(std::int64_t id) const { return _selection.contains(std::to_string(id)); }
    Q_INVOKABLE void selectAll();
    // After the page's confirmation: the visible selected rules.
    Q_INVOKABLE void deleteSelected();
    // Back while selecting clears the selection and stays (false).
    Q_INVOKABLE bool back();
    // A drop in the unfiltered list.
    Q_INVOKABLE void reorder(int oldIndex, int newIndex);
    // The form's result: a new rule goes to the top, an edited one stays.
    void put(const Rule &rule);
    Q_INVOKABLE bool submitForm(RuleFormModel *form);
    // A form for the rule (by id), or for a new rule with an empty id.
    Q_INVOKABLE RuleFormModel *makeForm(const QString &id);
    Q_INVOKABLE RulePresetSheetModel *makePresetSheet();
    Q_INVOKABLE QString infoMessage(const QString &id) const;

    // The target column: the text shown, its colour role (success, warning,
    // tertiary, error) and whether the rule is invalid.
    struct TargetLook {
        QString text;
        QString colorRole;
        bool invalid = false;
    };
    static TargetLook targetLook(const Rule &rule, const AppLocalizations &l10n);

private:
    void _refresh();
    void _changed();
    SharedRule _ruleById(const QString &id) const;

    std::vector<SharedRule> _rules;
    std::unordered_map<std::int64_t, SharedRule> _byId;
    SearchQuery _query;
    SearchTextCache _searchTexts;
    // Before the selection, whose changes it follows.
    AddedRuleRows _rows{*this};
    PageSelection _selection;
    std::shared_ptr<void> _subscription;
};
