#pragma once
// Where errors of the running app end up when nobody awaits them: the start
// routine's guard and work started without waiting report here. Each report
// becomes the log line "exception: <error> stack: <stack>", written on a
// fresh turn of the event loop so that logging never runs inside the report.
//
//   startUnawaited(action.updateTray());   // a failure is logged, never thrown

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <string>

// The text form of an error for the hook and the error screen.
std::string errorText(const std::exception_ptr &error);

// Reports an error with its stack trace (the hook's log line by default).
void reportError(const std::exception_ptr &error, std::string stack);

// Replaces the reporter (tests; nullptr brings the log line back).
using ErrorReporter = std::function<void(const std::string &error, const std::string &stack)>;
void setErrorReporter(ErrorReporter reporter);

// Runs `task` to its end without anybody waiting; its error goes to reportError.
void startUnawaited(QCoro::Task<void> task);
