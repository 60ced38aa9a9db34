#pragma once
// The override page and the TUN section's entries as one view model: the
// area ("dns" or "tun") chooses the OverrideSpec; QML reads the shown sections with
// their entries and footers, the page flags and the add sheet's candidates,
// and writes through add, remove and the value setters. Keys travel as their
// stored names ("enhanced-mode", "mtu").

#include "features/form/selection_sheet_model.h"
#include "views/common/settings_view_model.h"
#include "views/override/override_spec.h"
#include "widgets/config_item/config_item.h"

#include <QHash>
#include <QPointer>
#include <QVariantList>
#include <QtQml/qqmlregistration.h>

#include <memory>
#include <optional>
#include <utility>

// One area behind the model, its keys as stored names.
class OverrideArea {
public:
    virtual ~OverrideArea() = default;
    virtual QStringList offered() const = 0;
    // Every stored key, offered or not, in stored order.
    virtual QStringList stored(state::ProviderContainer &container) const = 0;
    virtual QStringList shown(state::ProviderContainer &container) const = 0;
    virtual QStringList candidates(state::ProviderContainer &container) const = 0;
    virtual QList<std::pair<QString, QStringList>> sectionsOf(const QStringList &keys, const AppLocalizations &l10n) const = 0;
    virtual std::optional<QString> footerOf(const QStringList &keys, const AppLocalizations &l10n) const = 0;
    virtual QString label(const QString &key, const AppLocalizations &l10n) const = 0;
    virtual std::optional<QString> description(const QString &key, const AppLocalizations &l10n) const = 0;
    virtual QString areaDescription(const AppLocalizations &l10n) const = 0;
    virtual OverrideFieldLimits field(const QString &key) const = 0;
    // The key's value in `patch` (the stored one in the container's patch).
    virtual QVariant valueIn(const PatchClashConfig &patch, const QString &key) const = 0;
    QVariant value(state::ProviderContainer &container, const QString &key) const;
    virtual void setValue(state::ProviderContainer &container, const QString &key, const QVariant &value) const = 0;
    virtual void add(state::ProviderContainer &container, const QString &key) const = 0;
    virtual void remove(state::ProviderContainer &container, const QString &key) const = 0;

    // "dns" or "tun"; none for another name.
    static std::unique_ptr<OverrideArea> named(const QString &name);
};

class OverrideEditorModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString area READ area WRITE setArea NOTIFY changed)
    // The page's title: "DNS" for the DNS page (the TUN entries live on the network page).
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QString description READ description NOTIFY changed)
    // The empty state's title: "No override entries yet".
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY changed)
    Q_PROPERTY(bool canAdd READ canAdd NOTIFY changed)
    // [{key (the title), title, footer, entries: [{key, label, kind, options: [{value, label}],
    //   maxLength}]}]: what the rows are, not their values, which each key's
    // row (row()) reads and follows on its own.
    Q_PROPERTY(QVariantList sections READ sections NOTIFY changed)
    // The footer of the shown keys' explanations ("" without any).
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit OverrideEditorModel(QObject *parent = nullptr);
    OverrideEditorModel(state::ProviderContainer &container, const QString &area, QObject *parent = nullptr);

    QString area() const { return _areaName; }
    void setArea(const QString &area);
    QString title() const { return _areaName == QLatin1String("dns") ? QStringLiteral("DNS") : QString(); }
    QString description() const;
    QString emptyTitle() const;
    bool isEmpty() const;
    bool canAdd() const;
    QVariantList sections() const;
    QString footer() const;
    // The keys not yet overridden as the selection sheet takes them, grouped
    // by section: [{title, items: [{key, title (the label), subtitle (the
    // explanation, "" without one)}]}].
    QVariantList candidateSections() const;

    QStringList shownKeys() const;
    // The key's stored value and its row's second line.
    Q_INVOKABLE QVariant value(const QString &key) const;
    Q_INVOKABLE QString subtitle(const QString &key) const;
    Q_INVOKABLE QString label(const QString &key) const;

    Q_INVOKABLE void add(const QString &key);
    Q_INVOKABLE void remove(const QString &key);
    // Toggle, options and list rows: the value is written as given.
    Q_INVOKABLE void setValue(const QString &key, const QVariant &value);
    // Number and text rows: the entered text, trimmed; "" when accepted (and
    // written when it differs), else the message to show in the dialog.
    Q_INVOKABLE QString validateText(const QString &key, const QString &text) const;
    Q_INVOKABLE QString submitText(const QString &key, const QString &text);
    // A list entry's check for the entry dialog ("" when it passes).
    Q_INVOKABLE QString validateListEntry(const QString &key, const QString &entry) const;
    Q_INVOKABLE int maxLength(const QString &key) const;
    // The key's settings row by its kind (one per key, owned by this model):
    // a toggle, an options row, a text row (numbers with their range check)
    // or a list row that opens the list editor, whose list is written once,
    // when the editor closes with a different one. A row is told only of its
    // own key's value, so a change elsewhere in the overrides leaves it as it is.
    Q_INVOKABLE ConfigItem *row(const QString &key);

    // Fills the add sheet: the candidates as they are now (read once), each
    // pick added at once; a pick after this model has gone is ignored.
    Q_INVOKABLE void offerCandidates(SelectionSheetModel *sheet);

private:
    std::shared_ptr<const OverrideArea> _area;
    QHash<QString, QPointer<ConfigItem>> _rows;
    QString _areaName;
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};
