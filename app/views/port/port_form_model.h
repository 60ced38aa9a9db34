#pragma once
// The port form: the five local listening ports of the core edited together.
// The texts are read from the patch config once when the form opens; every
// change re-checks all five, the first problem is the banner; Save writes all
// five only when nothing is wrong, Reset (after the page's confirmation)
// writes 7890 and four zeros.
//
//   PortFormModel form(container);
//   form.setText(PortFormModel::socksPort, "7891");
//   if (form.save()) close();

#include "views/common/settings_view_model.h"

#include <QStringList>
#include <QtQml/qqmlregistration.h>

#include <array>
#include <optional>
#include <utility>

class PortFormModel : public SettingsViewModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QStringList labels READ labels CONSTANT)
    Q_PROPERTY(QStringList texts READ texts NOTIFY changed)
    // Per field: its problem, "" when none.
    Q_PROPERTY(QStringList errors READ errors NOTIFY changed)
    // The first problem, "" when none.
    Q_PROPERTY(QString banner READ banner NOTIFY changed)
public:
    enum Field { mixedPort, port, socksPort, redirPort, tproxyPort };
    Q_ENUM(Field)
    static constexpr int fieldCount = 5;
    static constexpr int maxLength = 5;

    explicit PortFormModel(QObject *parent = nullptr);
    explicit PortFormModel(state::ProviderContainer &container, QObject *parent = nullptr);

    QString title() const { return l10n().port(); }
    QStringList labels() const;
    QStringList texts() const;
    QStringList errors() const;
    QString banner() const;

    // Typing: digits only and at most five of them reach the field.
    Q_INVOKABLE void setText(int field, const QString &text);
    // The form's problems in field order (field, message).
    QList<std::pair<int, QString>> issues() const;
    // Writes the five ports when nothing is wrong; true: close the form.
    Q_INVOKABLE bool save();
    // The confirmed reset: 7890, 0, 0, 0, 0; the form closes.
    Q_INVOKABLE void reset();

    // The message for one field's text, none when acceptable.
    std::optional<QString> validatePort(int field, const QString &text) const;
    static bool optional(int field) { return field != mixedPort; }

private:
    void _load();

    std::array<QString, fieldCount> _texts;
};
