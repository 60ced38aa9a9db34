#pragma once
// The app's logger and the short form of errors for log lines.

#include <QString>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

// Writes "[APP] " followed by the text to the debug output (stderr, and the
// debugger's output on Windows). A text with line breaks comes out as several
// lines, only the first of them prefixed. Logging never fails, and the lines of
// one call are never interleaved with those of another thread.
class CommonPrint {
public:
    static void log(std::string_view text) noexcept;
    static void log(const QString &text) noexcept;
    static void log(const char *text) noexcept { log(std::string_view(text ? text : "")); }
    static void log(const std::string &text) noexcept { log(std::string_view(text)); }

    // Where finished lines ("[APP] " + text, without a final line break) go.
    // Tests install a sink to read what was logged; an empty sink restores the
    // debug output. Gives the sink that was installed before.
    using Sink = std::function<void(std::string_view line)>;
    static Sink setSink(Sink sink);
};

// The process-wide logger. It holds no state, so `commonPrint.log(...)` and
// `CommonPrint::log(...)` are the same call.
inline constexpr CommonPrint commonPrint{};

// An error that has a short form of its own for log lines (for example the
// error of an HTTP request: its type and kind, and the status code).
class CompactErrorText {
public:
    virtual ~CompactErrorText() = default;
    virtual std::string compactText() const = 0;
};

// The short form of an error for a log line: `compactText()` for errors that
// have one, the ordinary text form (`what()`) for every other error.
std::string compactError(const std::exception &error);
std::string compactError(const std::exception_ptr &error);

// An error that carries one text written for the user; its text form is that text.
class MessageException : public std::runtime_error {
public:
    explicit MessageException(const std::string &message) : std::runtime_error(message) {}
    explicit MessageException(const char *message) : std::runtime_error(message) {}
    explicit MessageException(const QString &message) : std::runtime_error(message.toStdString()) {}

    std::string message() const { return what(); }
};

// Pass-through hook around every call of a core method: awaits the task and
// gives its result unchanged; an error of the task passes through unchanged.
template <typename T>
QCoro::Task<T> handleWatch(QCoro::Task<T> task)
{
    if constexpr (std::is_void_v<T>)
        co_await std::move(task);
    else
        co_return co_await std::move(task);
}
