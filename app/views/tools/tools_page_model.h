#pragma once
// The tools page: the language choice (Default, English, Simplified
// Chinese) written to the app settings' locale, and the rows that open the
// advanced configuration page (network, DNS, added rules) and the general
// page. AdvancedConfigModel gives the advanced page's three row titles.

#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

class ToolsPageModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // The stored locale text, "" for Default.
    Q_PROPERTY(QString locale READ locale NOTIFY changed)
    Q_PROPERTY(QString localeLabel READ localeLabel NOTIFY changed)
    // "", "en", "zh_CN" and their texts, in that order.
    Q_PROPERTY(QStringList localeOptions READ localeOptions CONSTANT)
    Q_PROPERTY(QStringList localeOptionLabels READ localeOptionLabels NOTIFY changed)
    Q_PROPERTY(QString footer READ footer NOTIFY changed)
public:
    explicit ToolsPageModel(QObject *parent = nullptr);
    explicit ToolsPageModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const;
    QString locale() const;
    QString localeLabel() const { return localeText(locale()); }
    QStringList localeOptions() const;
    QStringList localeOptionLabels() const;
    QString footer() const { return l10n().advancedConfigDesc(); }
    // "" gives "Default"; a locale its label, or its own text when unknown.
    QString localeText(const QString &locale) const;
    // "" stores none (follow the system).
    Q_INVOKABLE void setLocale(const QString &locale);
};

class AdvancedConfigModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    // Network, "DNS", Added rules.
    Q_PROPERTY(QStringList rows READ rows CONSTANT)
public:
    explicit AdvancedConfigModel(QObject *parent = nullptr) : SettingsViewModel(parent) {}
    explicit AdvancedConfigModel(state::ProviderContainer &container, QObject *parent = nullptr)
        : SettingsViewModel(container, parent)
    {
    }
    QString title() const { return l10n().advancedConfig(); }
    QStringList rows() const { return {l10n().network(), QStringLiteral("DNS"), l10n().addedRules()}; }
};
