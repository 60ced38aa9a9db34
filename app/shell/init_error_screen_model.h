#pragma once
// The start-up error screen's state and actions, without a window: the error
// and its stack trace, the busy flag, Copy (the details on the clipboard),
// Clear data (asked first, then the clear-data action and the exit) and Exit.
// The screen (InitErrorScreen.qml) shows it; the confirmation dialog and the
// snack bar are the screen's, asked for through signals.

#include "common/scheduling/completion.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <QtQml/qqml.h>

#include <qcoro/qcorotask.h>

#include <functional>
#include <memory>

class InitErrorScreenModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("Made by the start-up error app.")
    Q_PROPERTY(QString errorText READ errorText CONSTANT)
    Q_PROPERTY(QString stackTrace READ stackTrace CONSTANT)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The system's brightness, followed while the screen shows.
    Q_PROPERTY(bool dark READ dark NOTIFY darkChanged)
    Q_PROPERTY(bool confirmingClearData READ confirmingClearData NOTIFY confirmingClearDataChanged)
    Q_PROPERTY(QString snackBarText READ snackBarText NOTIFY snackBarChanged)
    Q_PROPERTY(bool snackBarShown READ snackBarShown NOTIFY snackBarChanged)
public:
    using Action = std::function<QCoro::Task<void>()>;
    using ClipboardWriter = std::function<void(const QString &text)>;

    InitErrorScreenModel(QString errorText, QString stackTrace, Action clearData, Action exit,
                         QObject *parent = nullptr);

    QString errorText() const { return _errorText; }
    QString stackTrace() const { return _stackTrace; }
    bool busy() const { return _busy; }
    bool dark() const { return _dark; }
    // The "Clear data" question is open.
    bool confirmingClearData() const { return _confirmation != nullptr; }
    QString snackBarText() const { return _snackBarText; }
    bool snackBarShown() const { return _snackBarTimer.isActive(); }
    void setDark(bool dark);
    // The clipboard (QGuiApplication's by default).
    void setClipboardWriter(ClipboardWriter writer) { _clipboard = std::move(writer); }

    // "=== ERROR ===\n<error>\n\n=== STACK TRACE ===\n<stack>".
    QString detailsText() const;

    Q_INVOKABLE void copyDetails();
    Q_INVOKABLE void clearData();
    Q_INVOKABLE void exit();
    // The answer of the confirmation dialog (dismissing it is false).
    Q_INVOKABLE void answerClearData(bool confirmed);

    // The work behind the buttons, for callers that wait for it.
    QCoro::Task<void> runClearData();
    QCoro::Task<void> runExit();

    static constexpr int snackBarMilliseconds = 4000;

Q_SIGNALS:
    void busyChanged();
    void darkChanged();
    void confirmingClearDataChanged();
    void snackBarChanged();
    // The screen asks "Clear data" and answers with answerClearData.
    void confirmClearDataRequested();
    // A floating message, shown for 4 seconds.
    void snackBarRequested(const QString &text);

private:
    void setBusy(bool busy);
    void showSnackBar(const QString &text);

    QString _errorText;
    QString _stackTrace;
    Action _clearData;
    Action _exit;
    ClipboardWriter _clipboard;
    bool _busy = false;
    bool _dark = false;
    std::shared_ptr<OneShot<bool>> _confirmation;
    QString _snackBarText;
    QTimer _snackBarTimer;
};
