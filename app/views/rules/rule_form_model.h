#pragma once
// The rule form: one added rule's action, content, target and, for the
// actions that take them, the "no-resolve" and "src" flags. The first
// problem (empty content, a payload the action refuses, an empty target)
// shows once a confirmation failed and follows every edit from then on;
// submit gives the finished rule only when there is none.

#include "models/rule.h"
#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <optional>
#include <utility>

class RuleFormModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString action READ action WRITE setAction NOTIFY changed)
    Q_PROPERTY(QStringList actions READ actions CONSTANT)
    Q_PROPERTY(QString content READ content WRITE setContent NOTIFY changed)
    Q_PROPERTY(QString target READ target WRITE setTarget NOTIFY changed)
    Q_PROPERTY(QStringList targets READ targets NOTIFY changed)
    Q_PROPERTY(bool noResolve READ noResolve WRITE setNoResolve NOTIFY changed)
    Q_PROPERTY(bool src READ src WRITE setSrc NOTIFY changed)
    Q_PROPERTY(bool showsParams READ showsParams NOTIFY changed)
    // The shown problem ("" before a failed confirmation) and its field.
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(bool contentInError READ contentInError NOTIFY changed)
public:
    enum class Field { content, target };
    static constexpr int contentMaxLength = 1024;

    explicit RuleFormModel(QObject *parent = nullptr);
    RuleFormModel(state::ProviderContainer &container, std::optional<Rule> rule, QObject *parent = nullptr);

    QString title() const { return _rule ? l10n().editRule() : l10n().addRule(); }
    // Actions by their configuration names ("DOMAIN-SUFFIX").
    QString action() const;
    void setAction(const QString &name);
    QStringList actions() const;
    QString content() const { return _content; }
    void setContent(const QString &text);
    QString target() const { return _target; }
    void setTarget(const QString &target);
    // The stored target first when it is not built in, the built-in names, "MATCH".
    QStringList targets() const;
    Q_INVOKABLE QString targetLabel(const QString &target) const;
    bool noResolve() const { return _noResolve; }
    void setNoResolve(bool on);
    bool src() const { return _src; }
    void setSrc(bool on);
    bool showsParams() const;

    std::optional<std::pair<Field, QString>> issue() const;
    QString error() const;
    bool contentInError() const;
    // The rule when nothing is wrong; otherwise none, and the problem shows.
    std::optional<Rule> submit();

private:
    std::optional<Rule> _rule;
    RuleAction _action = RuleAction::DOMAIN;
    QString _content;
    QString _target;
    bool _noResolve = false;
    bool _src = false;
    bool _submitted = false;
};
