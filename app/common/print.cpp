/*
 * Writes log lines to one process-wide destination and shortens errors for them. Both the
 * installed sink and the writing are guarded by a single mutex, which keeps lines whole and lets
 * the sink be swapped while other threads log.
 */
#include "common/print.h"

#include "platform/debug_output.h"

#include <cstdio>
#include <mutex>

namespace {

std::mutex &outputMutex()
{
    static std::mutex mutex;
    return mutex;
}

CommonPrint::Sink &installedSink()
{
    static CommonPrint::Sink sink;
    return sink;
}

void writeToDebugOutput(std::string_view line)
{
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    platform::writeDebugOutput(line);
}

} // namespace

void CommonPrint::log(std::string_view text) noexcept
{
    try {
        std::string line;
        line.reserve(text.size() + 6);
        line.append("[APP] ").append(text);
        // Held while the sink runs, and the mutex is not recursive: a sink must not call log or
        // setSink itself.
        const std::lock_guard lock(outputMutex());
        if (const Sink &sink = installedSink())
            sink(line);
        else
            writeToDebugOutput(line);
    } catch (...) {
        // Logging never fails its caller.
    }
}

void CommonPrint::log(const QString &text) noexcept
{
    try {
        const QByteArray utf8 = text.toUtf8();
        log(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    } catch (...) {
    }
}

CommonPrint::Sink CommonPrint::setSink(Sink sink)
{
    const std::lock_guard lock(outputMutex());
    // Swapped under the logging lock, so once this returns no log call is still running in the
    // previous sink.
    return std::exchange(installedSink(), std::move(sink));
}

std::string compactError(const std::exception &error)
{
    // CompactErrorText is not a std::exception; the cast succeeds for errors that inherit publicly
    // from both.
    if (const auto *compact = dynamic_cast<const CompactErrorText *>(&error))
        return compact->compactText();
    return error.what();
}

std::string compactError(const std::exception_ptr &error)
{
    if (!error)
        return "unknown error";
    try {
        std::rethrow_exception(error);
    } catch (const std::exception &e) {
        return compactError(e);
    } catch (...) {
        return "unknown error";
    }
}
