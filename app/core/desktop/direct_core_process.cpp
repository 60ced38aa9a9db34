/*
 * Puts a core process behind one interface in two ways: around a QProcess that was started
 * elsewhere, or, outside Windows, around a confined child that is launched here. Both report the
 * end through a shared completion, which callers may hold longer than the wrapper. Signals and
 * notifiers drive that report, so the objects need a thread with a running Qt event loop.
 */
#include "core/desktop/direct_core_process.h"

#include "common/print.h"
#include "core/desktop/core_launchers.h"
#include "platform/core_process.h"

#include <QFile>
#include <QProcess>
#include <QStringDecoder>

#ifndef _WIN32
#include "platform/confined_process.h"

#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <fcntl.h>
#endif

using namespace std::chrono_literals;

void logCoreOutputChunk(const QByteArray &chunk)
{
    // Stateless means that no bytes are carried over between chunks: a character cut at the
    // chunk's end counts as an error, and the chunk is then not logged.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(chunk);
    if (decoder.hasError() || text.isEmpty())
        return;
    CommonPrint::log(text);
}

namespace {

#ifdef _WIN32
using ProcessTreeHolder = platform::CoreJob;
#else
// Elsewhere the tree is the process's group (see startConfinedCore for the core).
struct ProcessTreeHolder {
    // Never called: outside Windows the factory passes no holder, so QProcessCore takes the
    // process tree path. It only lets the class compile on both platforms.
    bool terminate() { return false; }
};
#endif

class QProcessCore final : public DirectCoreProcess {
public:
    QProcessCore(std::shared_ptr<QProcess> process, std::shared_ptr<ProcessTreeHolder> tree)
        : _tree(std::move(tree)), _process(std::move(process)), _pid(_process->processId()),
          _exited(VoidCompletion::create())
    {
        // The handlers capture the completion and the holder by value instead of this, so they
        // don't depend on the wrapper's lifetime.
        auto exited = _exited;
        QProcess *raw = _process.get();
        // What the core started ends with it, also when it ends by itself.
        QObject::connect(raw, &QProcess::finished, raw, [exited, tree = _tree] {
            // Before the completion, so that whoever waits for the end resumes after the rest of
            // the tree was told to end.
            if (tree)
                tree->terminate();
            exited->complete({});
        });
        QObject::connect(raw, &QProcess::errorOccurred, raw, [exited, raw](QProcess::ProcessError) {
            // A failed start emits no finished signal, so it is settled here. Errors of a process
            // that still runs, such as a failed write, are not its end.
            if (raw->state() == QProcess::NotRunning)
                exited->complete({});
        });
        // A process that ended before the connections above were made sends no further signal, so
        // its end is recorded at once.
        if (raw->state() == QProcess::NotRunning)
            exited->complete({});
    }
    ~QProcessCore() override
    {
        if (_process->state() != QProcess::NotRunning) {
            terminateTree();
            _process->kill();
            // Waits at most one second. The handlers are still connected here, so the finished
            // signal can still settle the completion.
            _process->waitForFinished(1000);
        }
        // The QProcess is shared and may live on. This drops every connection from its signals,
        // including those made elsewhere, and with them the handlers' reference to the holder.
        _process->disconnect();
    }
    int64_t pid() const override { return _pid; }
    bool running() const override { return _process->state() != QProcess::NotRunning; }
    bool terminate() override
    {
        // The tree goes first, while the parent still links it together. The result speaks only
        // for this request, as kill() reports nothing.
        const bool delivered = terminateTree();
        _process->kill();
        return delivered;
    }
    std::shared_ptr<VoidCompletion> exited() const override { return _exited; }

private:
    bool terminateTree()
    {
        if (_tree)
            return _tree->terminate();
        return platform::terminateProcessTree(_pid);
    }

    // Declared first, so destroyed after the process: ends whatever of the
    // tree is left.
    std::shared_ptr<ProcessTreeHolder> _tree;
    std::shared_ptr<QProcess> _process;
    // Read once at construction, because QProcess gives 0 as the id after the end. It is
    // initialised from _process, so it must stay declared after it.
    int64_t _pid;
    std::shared_ptr<VoidCompletion> _exited;
};

#ifndef _WIN32
// The confined core on the event loop: its merged output is read when the
// pipe is ready, its end is learnt from its pidfd (or, on kernels without
// one, by a look every 100 milliseconds).
class ConfinedCore final : public DirectCoreProcess {
public:
    explicit ConfinedCore(platform::LaunchedProcess launched)
        : _process(std::move(launched.process)), _pid(_process->pid()), _output(std::move(launched.errorOutput)),
          _exited(VoidCompletion::create())
    {
        // The descriptor is made non-blocking so that a read with nothing to fetch returns EAGAIN
        // to readOutput() instead of stalling the event loop.
        const int output = static_cast<int>(_output->nativeDescriptor());
        ::fcntl(output, F_SETFL, ::fcntl(output, F_GETFL) | O_NONBLOCK);
        _outputReady = std::make_unique<QSocketNotifier>(output, QSocketNotifier::Read);
        QObject::connect(_outputReady.get(), &QSocketNotifier::activated, _outputReady.get(), [this] { readOutput(); });
        if (const auto notifier = _process->exitNotifier(); notifier >= 0) {
            _endNotice = std::make_unique<QSocketNotifier>(static_cast<int>(notifier), QSocketNotifier::Read);
            QObject::connect(_endNotice.get(), &QSocketNotifier::activated, _endNotice.get(), [this] { noticeEnd(); });
        } else {
            _endLook = std::make_unique<QTimer>();
            _endLook->setInterval(100ms);
            QObject::connect(_endLook.get(), &QTimer::timeout, _endLook.get(), [this] { noticeEnd(); });
            _endLook->start();
        }
    }
    int64_t pid() const override { return _pid; }
    bool running() const override { return !hasEnded(); }
    bool terminate() override
    {
        // An ended process may already be reaped and its id given to another, so no request is
        // sent. The completion is left to noticeEnd().
        if (hasEnded())
            return false;
        _process->terminate();
        return true;
    }
    std::shared_ptr<VoidCompletion> exited() const override { return _exited; }

private:
    bool hasEnded() const
    {
        // noticeEnd() drops the process before it completes _exited, so the pointer is tested
        // first. Without an exit status the process still runs.
        if (!_process || _exited->isCompleted())
            return true;
        try {
            return _process->exitStatus().has_value();
        } catch (const platform::Error &) {
            return true; // no such child any more
        }
    }
    void noticeEnd()
    {
        // The timer also calls this while the core runs, and then nothing happens.
        if (!_process || !hasEnded())
            return;
        // Disabled before its descriptor closes below; destroyed with this.
        if (_endNotice)
            _endNotice->setEnabled(false);
        if (_endLook)
            _endLook->stop();
        // Comes before the completion, so that its waiters find the process already gone. The
        // output notifier stays enabled, and output left in the pipe is still logged.
        _process.reset(); // reaps it: its id is free again
        _exited->complete({});
    }
    void readOutput()
    {
        char buffer[64 * 1024];
        std::size_t got = 0;
        try {
            got = _output->read(buffer, sizeof buffer);
        } catch (const platform::Error &error) {
            // Nothing to read after all: wait for the next activation. Other errors leave got at 0
            // and are handled as the end of the stream.
            if (error.code() == EAGAIN || error.code() == EWOULDBLOCK)
                return;
        }
        if (got == 0) {
            // A pipe at its end stays readable, so an enabled notifier would fire without pause.
            _outputReady->setEnabled(false); // the end of the stream, or it cannot be read
            return;
        }
        logCoreOutputChunk(QByteArray(buffer, static_cast<qsizetype>(got)));
    }

    // Destroyed last: ends and reaps the process, and with it the rest of
    // its namespace, when it still runs. Reaped and gone once its end is known.
    std::unique_ptr<platform::ConfinedProcess> _process;
    int64_t _pid;
    std::unique_ptr<platform::PipeReader> _output;
    std::shared_ptr<VoidCompletion> _exited;
    // Declared after _output and _process and so destroyed before them: no notifier outlives the
    // descriptor that it watches.
    std::unique_ptr<QSocketNotifier> _outputReady;
    std::unique_ptr<QSocketNotifier> _endNotice;
    std::unique_ptr<QTimer> _endLook;
};
#endif

} // namespace

std::unique_ptr<DirectCoreProcess> directCoreProcess(std::shared_ptr<QProcess> process)
{
    // Without a holder, a stop ends the process tree by its id.
    return std::make_unique<QProcessCore>(std::move(process), nullptr);
}

#ifdef _WIN32
std::unique_ptr<DirectCoreProcess> directCoreProcess(std::shared_ptr<QProcess> process,
                                                     std::shared_ptr<platform::CoreJob> job)
{
    return std::make_unique<QProcessCore>(std::move(process), std::move(job));
}
#endif

#ifndef _WIN32
std::unique_ptr<DirectCoreProcess> startConfinedCore(const QString &corePath, const QString &address)
{
    platform::LaunchOptions options;
    options.captureStandardOutput = true;
    options.allowUserNamespace = true;
    platform::LaunchedProcess launched;
    try {
        // encodeName() gives the path in the form that the file system calls expect. A refusal
        // keeps its system error code in the CoreLaunchError.
        launched = platform::launchConfined(QFile::encodeName(corePath).toStdString(),
                                            {address.toStdString()}, options);
    } catch (const platform::LaunchError &error) {
        throw CoreLaunchError(std::string("Unable to start Core: ") + error.what(), error.code());
    }
    if (launched.partialConfinement) {
        static bool told = false;
        // exchange() gives the old value, so only the first partly confined launch of the run is
        // logged; the core starts either way.
        if (!std::exchange(told, true))
            CommonPrint::log(QStringLiteral("Core is not fully confined; processes that it starts may outlive the "
                                            "app: %1")
                                 .arg(QString::fromStdString(launched.partialConfinement->what())));
    }
    return std::make_unique<ConfinedCore>(std::move(launched));
}
#endif
