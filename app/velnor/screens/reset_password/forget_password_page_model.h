#pragma once
// The password-reset page: e-mail, e-mail code and the new password twice;
// reset() checks them in order, asks the backend to set the password and,
// on success, reports it and asks the page to close. The sign-in state is
// not touched. A submission while one runs is ignored. Passwords and the
// code live only in this model.

#include "velnor/screens/common/email_code_field_model.h"
#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnor {
struct ResetFields {
    QString email;
    QString emailCode;
    QString password;
    QString confirmation;
};
std::optional<QString> validateReset(const ResetFields &fields);
} // namespace velnor

class VelnorForgetPasswordPageModel : public VelnorFormModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY fieldsChanged)
    Q_PROPERTY(QString emailCode READ emailCode WRITE setEmailCode NOTIFY fieldsChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY fieldsChanged)
    Q_PROPERTY(QString confirmation READ confirmation WRITE setConfirmation NOTIFY fieldsChanged)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(VelnorEmailCodeFieldModel *emailCodeField READ emailCodeField CONSTANT)
public:
    explicit VelnorForgetPasswordPageModel(QObject *parent = nullptr);
    explicit VelnorForgetPasswordPageModel(VelnorScreenEnv env, QObject *parent = nullptr);

    const QString &email() const { return _fields.email; }
    void setEmail(const QString &value) { _set(_fields.email, value); }
    const QString &emailCode() const { return _fields.emailCode; }
    void setEmailCode(const QString &value) { _set(_fields.emailCode, value); }
    const QString &password() const { return _fields.password; }
    void setPassword(const QString &value) { _set(_fields.password, value); }
    const QString &confirmation() const { return _fields.confirmation; }
    void setConfirmation(const QString &value) { _set(_fields.confirmation, value); }
    QString title() const;
    VelnorEmailCodeFieldModel *emailCodeField() const { return _emailCodeField; }

    Q_INVOKABLE void reset();
    QCoro::Task<void> handleReset();
    QCoro::Task<bool> sendEmailCode();

Q_SIGNALS:
    void fieldsChanged();
    // The texts read again in a new message locale.
    void changed();
    void closeRequested();

private:
    void _set(QString &field, const QString &value);

    velnor::ResetFields _fields;
    VelnorEmailCodeFieldModel *_emailCodeField = nullptr;
};
