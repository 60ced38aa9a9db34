#pragma once
// The advanced configuration page: three rows that open the network page,
// the DNS override page and the added rules. "DNS" is a fixed label in every
// language; the other titles follow the current locale.

#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

class AdvancedConfigModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // Network, "DNS", Added rules.
    Q_PROPERTY(QStringList rows READ rows CONSTANT)
    Q_PROPERTY(QString dnsTitle READ dnsTitle CONSTANT)
public:
    explicit AdvancedConfigModel(QObject *parent = nullptr);
    explicit AdvancedConfigModel(state::ProviderContainer &container, QObject *parent = nullptr);
    QString title() const { return l10n().advancedConfig(); }
    QStringList rows() const { return {l10n().network(), dnsTitle(), l10n().addedRules()}; }
    static QString dnsTitle() { return QStringLiteral("DNS"); }
};
