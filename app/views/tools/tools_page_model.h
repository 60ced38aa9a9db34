#pragma once
// The tools page: the language choice (Default, English, Simplified
// Chinese) written to the app settings' locale, and the rows that open the
// advanced configuration page (network, DNS, added rules; its model is in
// views/advanced) and the general page.

#include "views/advanced/advanced_config_model.h"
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
