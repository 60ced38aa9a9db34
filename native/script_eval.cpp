/*
 * Runs a profile script's main function on a configuration in a fresh JavaScript engine and gives
 * back its return value as JSON text, or an error text. The calling thread evaluates while a
 * watchdog thread waits out the time limit and interrupts the engine when it passes. Returns go
 * through finish, which joins the watchdog before the engine and the flags it shares go out of
 * scope.
 */
#include "native/script_eval.h"

#include <QJSEngine>
#include <QJSValue>
#include <QString>

#include <condition_variable>
#include <mutex>
#include <thread>

namespace velnor::native {

namespace {

// Gives, for example, "TypeError: x is not a function"; an error with both texts empty falls back
// to its string form.
std::string errorText(const QJSValue &error)
{
    const QString name = error.property(QStringLiteral("name")).toString();
    const QString message = error.property(QStringLiteral("message")).toString();
    if (name.isEmpty() && message.isEmpty())
        return error.toString().toStdString();
    return (name + QStringLiteral(": ") + message).toStdString();
}

} // namespace

ScriptResult evaluateProfileScript(const std::string &script, const std::string &configJson,
                                   std::chrono::milliseconds timeLimit)
{
    QJSEngine engine;
    // Nothing beyond the language itself: no console, no timers, no Qt object.
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    bool interrupted = false;
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        // The wait tests done before sleeping, so a script that ends before this thread gets here
        // costs no delay.
        if (!finished.wait_for(lock, timeLimit, [&] { return done; })) {
            interrupted = true;
            engine.setInterrupted(true);
        }
    });
    auto finish = [&](ScriptResult result) {
        {
            std::lock_guard lock(mutex);
            done = true;
        }
        finished.notify_all();
        watchdog.join();
        // Read after the join, so no lock is needed. A time-out replaces the result passed in,
        // which is why interrupted calls can pass an empty one.
        if (interrupted)
            return ScriptResult {false, "script exceeded its time limit"};
        return result;
    };

    // The script's completion value is its main function; read in the same
    // script so that a `const main = ...` declaration is found too.
    const QString source = QString::fromStdString(script)
                           + QStringLiteral("\n;(typeof main === 'function' ? main : undefined);\n");
    // The newline before the added expression keeps a closing // comment of the script from
    // swallowing it.
    const QJSValue main = engine.evaluate(source, QStringLiteral("profile.js"));
    if (engine.isInterrupted())
        return finish({});
    if (main.isError())
        return finish({false, errorText(main)});
    if (!main.isCallable())
        return finish({false, "script does not define a main function"});
    const QJSValue json = engine.globalObject().property(QStringLiteral("JSON"));
    const QJSValue config = json.property(QStringLiteral("parse")).call({QString::fromStdString(configJson)});
    if (config.isError())
        return finish({false, errorText(config)});
    const QJSValue result = main.call({config});
    if (engine.isInterrupted())
        return finish({});
    if (result.isError())
        return finish({false, errorText(result)});
    const QJSValue text = json.property(QStringLiteral("stringify")).call({result});
    if (text.isError())
        return finish({false, errorText(text)});
    // JSON.stringify gives undefined instead of text when main returns nothing or a function.
    if (text.isUndefined())
        return finish({false, "script returned no value"});
    return finish({true, text.toString().toStdString()});
}

} // namespace velnor::native
