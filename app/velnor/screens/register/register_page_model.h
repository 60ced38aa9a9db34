#pragma once
// The registration page: e-mail, e-mail code, password twice and invite
// code, checked in order against the backend's guest configuration (loaded
// once per opening; without it, no code, no invite and no domain check);
// create() registers through the sign-in state and asks the page to close
// with true. A submission while one runs is ignored. The terms address is
// offered only when it is a web address. Passwords and the code live only in
// this model.

#include "velnor/models/account_records.h"
#include "velnor/screens/common/email_code_field_model.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnor {
// The e-mail check with the guest configuration's domain list.
std::optional<QString> validateRegisterEmail(const QString &email, const std::optional<GuestConfig> &guest);

struct RegisterFields {
    QString email;
    QString emailCode;
    QString password;
    QString confirmation;
    QString inviteCode;
};
// The first message, in the page's order; none when everything passes.
std::optional<QString> validateRegister(const RegisterFields &fields, const std::optional<GuestConfig> &guest);
} // namespace velnor

class VelnorRegisterPageModel : public VelnorFormModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY fieldsChanged)
    Q_PROPERTY(QString inviteCode READ inviteCode WRITE setInviteCode NOTIFY fieldsChanged)
    Q_PROPERTY(bool needsEmailCode READ needsEmailCode NOTIFY guestConfigChanged)
    Q_PROPERTY(QString inviteLabel READ inviteLabel NOTIFY guestConfigChanged)
    // The terms' web address; empty: no terms link.
    Q_PROPERTY(QString termsAddress READ termsAddress NOTIFY guestConfigChanged)
    Q_PROPERTY(QString termsText READ termsText NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(VelnorEmailCodeFieldModel *emailCodeField READ emailCodeField CONSTANT)
public:
    explicit VelnorRegisterPageModel(QObject *parent = nullptr);
    // Starts loading the guest configuration.
    explicit VelnorRegisterPageModel(VelnorScreenEnv env, QObject *parent = nullptr);

    const QString &email() const { return _fields.email; }
    void setEmail(const QString &value) { _set(_fields.email, value); }
    const QString &emailCode() const { return _fields.emailCode; }
    void setEmailCode(const QString &value) { _set(_fields.emailCode, value); }
    const QString &password() const { return _fields.password; }
    void setPassword(const QString &value) { _set(_fields.password, value); }
    const QString &confirmation() const { return _fields.confirmation; }
    void setConfirmation(const QString &value) { _set(_fields.confirmation, value); }
    const QString &inviteCode() const { return _fields.inviteCode; }
    void setInviteCode(const QString &value) { _set(_fields.inviteCode, value); }
    const std::optional<GuestConfig> &guestConfig() const { return _guest; }
    bool needsEmailCode() const { return _guest && _guest->isEmailVerify; }
    QString inviteLabel() const;
    QString termsAddress() const;
    QString termsText() const;
    QString title() const;
    VelnorEmailCodeFieldModel *emailCodeField() const { return _emailCodeField; }

    Q_INVOKABLE void create();
    Q_INVOKABLE void openTerms();
    QCoro::Task<void> loadGuestConfig();
    QCoro::Task<void> handleRegister();
    QCoro::Task<bool> sendEmailCode();

Q_SIGNALS:
    void fieldsChanged();
    // The texts read again in a new message locale.
    void changed();
    void guestConfigChanged();
    // Registered and signed in: the sheet closes with true.
    void closeRequested(bool result);

private:
    void _set(QString &field, const QString &value);

    velnor::RegisterFields _fields;
    std::optional<GuestConfig> _guest;
    VelnorEmailCodeFieldModel *_emailCodeField = nullptr;
};
