/*
 * Holds the state behind the start-up error screen and runs its two asynchronous actions. The
 * buttons start a coroutine without waiting for it; the clear-data one parks on a one-shot until
 * answerClearData completes it, and then runs the stored actions. Each field is set before its
 * change signal goes out, so a bound view reads the new value.
 */
#include "shell/init_error_screen_model.h"

#include "l10n/app_localizations.h"
#include "startup/error_hook.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPointer>

InitErrorScreenModel::InitErrorScreenModel(QString errorText, QString stackTrace, Action clearData, Action exit,
                                           QObject *parent)
    : QObject(parent)
    , _errorText(std::move(errorText))
    , _stackTrace(std::move(stackTrace))
    , _clearData(std::move(clearData))
    , _exit(std::move(exit))
    , _clipboard([](const QString &text) {
        if (auto *clipboard = QGuiApplication::clipboard())
            clipboard->setText(text);
    })
{
    _snackBarTimer.setSingleShot(true);
    _snackBarTimer.setInterval(snackBarMilliseconds);
    // A single-shot timer has already stopped when it fires, so snackBarShown reads false by the
    // time this signal arrives; the text itself stays.
    connect(&_snackBarTimer, &QTimer::timeout, this, &InitErrorScreenModel::snackBarChanged);
}

void InitErrorScreenModel::setDark(bool dark)
{
    if (_dark == dark)
        return;
    _dark = dark;
    Q_EMIT darkChanged();
}

void InitErrorScreenModel::showSnackBar(const QString &text)
{
    _snackBarText = text;
    // Starting a running timer restarts it, so a second message after 3 seconds still gets its
    // full 4.
    _snackBarTimer.start();
    Q_EMIT snackBarChanged();
    Q_EMIT snackBarRequested(text);
}

QString InitErrorScreenModel::detailsText() const
{
    return QStringLiteral("=== ERROR ===\n") + _errorText + QStringLiteral("\n\n=== STACK TRACE ===\n") + _stackTrace;
}

void InitErrorScreenModel::copyDetails()
{
    _clipboard(detailsText());
    showSnackBar(currentAppLocalizations().copySuccess());
}

void InitErrorScreenModel::clearData()
{
    startUnawaited(runClearData());
}

void InitErrorScreenModel::exit()
{
    startUnawaited(runExit());
}

void InitErrorScreenModel::answerClearData(bool confirmed)
{
    if (!_confirmation)
        return;
    // Moved out before the signal: confirmingClearData already reads false, and a second answer
    // finds null and is ignored.
    std::shared_ptr<OneShot<bool>> confirmation = std::move(_confirmation);
    Q_EMIT confirmingClearDataChanged();
    confirmation->complete(confirmed);
}

QCoro::Task<void> InitErrorScreenModel::runClearData()
{
    if (_busy)
        co_return;
    // The model may be destroyed during an await, so members are touched again only after this
    // pointer is checked.
    QPointer<InitErrorScreenModel> self(this);
    if (_confirmation)
        co_return; // the question is open already
    auto confirmation = OneShot<bool>::create();
    _confirmation = confirmation;
    Q_EMIT confirmingClearDataChanged();
    Q_EMIT confirmClearDataRequested();
    const std::optional<bool> confirmed = co_await confirmation->wait();
    if (!self || !confirmed.value_or(false))
        co_return;
    setBusy(true);
    // Copies in this frame: the screen may go while they run.
    Action clearData = _clearData;
    Action exit = _exit;
    try {
        auto clearing = clearData();
        co_await std::move(clearing);
    } catch (const std::exception &error) {
        if (!self)
            co_return;
        // Only a failure clears the flag; after success it stays set while the exit runs.
        setBusy(false);
        showSnackBar(currentAppLocalizations().clearDataFailed(QString::fromUtf8(error.what())));
        co_return;
    }
    // The data is gone: the app ends even when the screen went meanwhile.
    auto exiting = exit();
    co_await std::move(exiting);
}

QCoro::Task<void> InitErrorScreenModel::runExit()
{
    setBusy(true);
    // A coroutine lambda reads its captures from the function object, so this copy keeps them
    // alive even if the model goes first.
    Action exit = _exit;
    auto exiting = exit();
    co_await std::move(exiting);
}

void InitErrorScreenModel::setBusy(bool busy)
{
    if (_busy == busy)
        return;
    _busy = busy;
    Q_EMIT busyChanged();
}
