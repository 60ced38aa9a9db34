#pragma once
// The sign-in form: e-mail and password, the error banner's message and the
// loading flag; submit() checks the fields and signs in through the sign-in
// state. A submission while a sign-in runs (the button is disabled then, the
// keyboard's submission is not) is ignored. The password lives only in this
// model and goes with it; nothing here logs or stores it.

#include "velnor/screens/common/velnor_screen_env.h"

#include <QtQml/qqmlregistration.h>

#include <optional>

namespace velnor {
// "Enter your email address" for an empty text, "Enter a valid email
// address" when it is not of the form a@b.c without blanks; none otherwise.
// Callers trim the text first.
std::optional<QString> validateEmail(const QString &email);
} // namespace velnor

class VelnorLoginFormModel : public VelnorFormModel {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString email READ email WRITE setEmail NOTIFY emailChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(QString emailLabel READ emailLabel NOTIFY changed)
    Q_PROPERTY(QString passwordLabel READ passwordLabel NOTIFY changed)
    Q_PROPERTY(QString submitText READ submitText NOTIFY changed)
    Q_PROPERTY(QString forgotPasswordText READ forgotPasswordText NOTIFY changed)
public:
    explicit VelnorLoginFormModel(QObject *parent = nullptr);
    // The e-mail is pre-filled from the stored user e-mail.
    explicit VelnorLoginFormModel(VelnorScreenEnv env, QObject *parent = nullptr);

    const QString &email() const { return _email; }
    void setEmail(const QString &email);
    const QString &password() const { return _password; }
    void setPassword(const QString &password);

    QString emailLabel() const;
    QString passwordLabel() const;
    QString submitText() const;
    QString forgotPasswordText() const;

    Q_INVOKABLE void submit();
    // The sign-in, for callers that wait for it.
    QCoro::Task<void> handleLogin();

Q_SIGNALS:
    void emailChanged();
    // The texts read again in a new message locale.
    void changed();
    void passwordChanged();
    // A sign-in succeeded while the form was shown (the page closes with true).
    void succeeded();

private:

    QString _email;
    QString _password;
};
