#pragma once
// The rule presets: seven ready-made groups of rule lines, and the "Quick
// actions" sheet's state: the presets ticked (in any order) become, on
// confirm, the rules of the ticked presets in declared order, each with a
// new identifier, handed to the confirm callback.

#include "models/rule.h"
#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <functional>
#include <set>
#include <vector>

enum class RulePreset { blockQuic, blockStun, blockDot, blockLoopback, lanDirect, systemServicesDirect, bittorrentDirect };

namespace RulePresetExt {
const std::vector<RulePreset> &all();
const QStringList &lines(RulePreset preset);
QString label(RulePreset preset, const AppLocalizations &l10n);
// The glyph's name.
QString icon(RulePreset preset);
// The rules of the chosen presets, in declared order, each with a new id.
std::vector<Rule> rulesOf(const std::set<RulePreset> &chosen);
} // namespace RulePresetExt

class RulePresetSheetModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // [{label, icon, lines, selected}] in declared order.
    Q_PROPERTY(QVariantList presets READ presets NOTIFY changed)
    Q_PROPERTY(bool canConfirm READ canConfirm NOTIFY changed)
public:
    using OnConfirm = std::function<void(const std::vector<Rule> &rules)>;

    explicit RulePresetSheetModel(QObject *parent = nullptr);
    RulePresetSheetModel(state::ProviderContainer &container, OnConfirm onConfirm, QObject *parent = nullptr);

    QString title() const { return l10n().quickActions(); }
    QVariantList presets() const;
    bool canConfirm() const { return !_chosen.empty(); }
    const std::set<RulePreset> &chosen() const { return _chosen; }

    Q_INVOKABLE void toggle(int index);
    // Builds the rules and hands them on (the page closes the sheet first).
    Q_INVOKABLE void confirm();
    void setOnConfirm(OnConfirm onConfirm) { _onConfirm = std::move(onConfirm); }

private:
    OnConfirm _onConfirm;
    std::set<RulePreset> _chosen;
};
