/*
 * Loads the native library and carries calls to it and reports back from it. A call is an
 * operation number with wire-coded arguments; callSync returns its answer directly, while
 * callAsync opens a port, a number to which the library posts the answer. Posts go into a locked
 * inbox, and the event loop drains it and hands each report to the handler of its port. A pipe
 * server keeps one port open for its stream of events and turns them into signals. init() has to
 * finish before servers can be bound or scripts evaluated.
 */
#include "core/desktop/native_bridge.h"

#include "common/print.h"
#include "common/script_evaluator.h"
#include "common/scheduling/completion.h"
#include "native/wire_codec.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QMetaObject>
#include <QPointer>
#include <QScopeGuard>

using velnor::native::NativeOp;
using velnor::native::PostTag;
using velnor::native::WireReader;
using velnor::native::WireWriter;

QString toString(IpcEventKind kind)
{
    return QString::fromStdString(enumText(kind));
}

// The library's entry points, looked up by name in init(). The casts there check nothing, so each
// signature has to match the exported function exactly.
struct NativeBridge::Api {
    using BuildValue = uint32_t (*)();
    using SetPost = void (*)(void (*)(void *, int64_t, const uint8_t *, int32_t), void *);
    using CallAsync = void (*)(int32_t, int64_t, const uint8_t *, int32_t);
    using CallSync = int32_t (*)(int32_t, const uint8_t *, int32_t, uint8_t **, int32_t *);
    using Free = void (*)(uint8_t *);
    using Handle = void (*)(uint64_t);
    using SetLimit = void (*)(int32_t);

    BuildValue buildValue = nullptr;
    SetPost setPost = nullptr;
    CallAsync callAsync = nullptr;
    CallSync callSync = nullptr;
    Free free = nullptr;
    Handle retain = nullptr;
    Handle release = nullptr;
    SetLimit setScriptLimit = nullptr;
};

namespace {

// How long one turn of the event loop hands reports on before it lets other
// work run.
constexpr qint64 kDrainTurnMs = 8;

// The offset skips a leading tag byte: 1 for posted reports, 0 for synchronous answers. Data that
// ends at the offset gives an empty string.
QString decodeText(const QByteArray &data, int offset)
{
    if (data.size() <= offset)
        return {};
    WireReader reader(data.constData() + offset, static_cast<size_t>(data.size() - offset));
    return QString::fromStdString(reader.text());
}

// How much of the reported messages a server lets the app deal with before
// it is told (in the server's measure of reports); well below the server's
// limit, so that reading never waits for a report the app has dealt with.
constexpr size_t kAcknowledgeStep = 256 * 1024;

// A pipe server inside the native library, reached by its handle.
class NativeIpcServer final : public IpcServer {
public:
    NativeIpcServer(NativeBridge &bridge, uint64_t handle) : _bridge(bridge), _handle(handle) {}

    ~NativeIpcServer() override
    {
        // The handler holds a raw pointer to this server, so its port goes first; reports still in
        // the inbox for it are then dropped by deliver().
        if (_port)
            _bridge.closePort(*_port);
        _bridge.api().release(_handle);
    }

    void listen() override
    {
        if (_port)
            return;
        // The port is opened before the library is told of it, so that the first report already
        // finds its handler. A repeated listen() does nothing while the port is open.
        _port = _bridge.openPort([this](QByteArray &&data) { onStream(std::move(data)); });
        WireWriter args;
        // The port number travels as decimal text, so port 7 is sent as "7".
        args.u64(_handle).text(std::to_string(*_port));
        // The lambda captures nothing on purpose: the lambda object ends with listen(), while its
        // coroutine may still be suspended. Parameters taken by value live in the coroutine's own
        // frame instead.
        auto start = [](NativeBridge *bridge, std::vector<uint8_t> args, QPointer<NativeIpcServer> self) -> QCoro::Task<void> {
            try {
                co_await bridge->callAsync(static_cast<int32_t>(NativeOp::serverEvents), args);
            } catch (const std::exception &error) {
                if (self)
                    Q_EMIT self->streamError(QString::fromUtf8(error.what()));
            }
        };
        start(&_bridge, args.take(), QPointer<NativeIpcServer>(this));
    }

    // One call for all of them, which the library writes together.
    qsizetype send(uint64_t connection, const QList<IpcMessage> &messages) override
    {
        if (messages.isEmpty())
            return 0;
        WireWriter args;
        args.u64(_handle).u64(connection);
        // A single message has its own operation, whose arguments carry no count; a batch puts the
        // number of messages after the connection.
        if (messages.size() == 1) {
            const IpcMessage &message = messages.front();
            args.u64(message.tag).bytes(message.data.constData(), static_cast<size_t>(message.data.size()));
            return takenOf(_bridge.callSync(static_cast<int32_t>(NativeOp::sendMessage), args.data()));
        }
        args.i32(static_cast<int32_t>(messages.size()));
        for (const IpcMessage &message : messages)
            args.u64(message.tag).bytes(message.data.constData(), static_cast<size_t>(message.data.size()));
        return takenOf(_bridge.callSync(static_cast<int32_t>(NativeOp::sendMessages), args.data()));
    }

    void withdraw(const QList<uint64_t> &tags) override
    {
        if (tags.isEmpty())
            return;
        WireWriter args;
        args.u64(_handle).i32(static_cast<int32_t>(tags.size()));
        for (const uint64_t tag : tags)
            args.u64(tag);
        _bridge.callSync(static_cast<int32_t>(NativeOp::withdrawMessages), args.data());
    }

    bool isConnected(uint64_t connection) override
    {
        WireWriter args;
        args.u64(_handle).u64(connection);
        const QByteArray result = _bridge.callSync(static_cast<int32_t>(NativeOp::isClientConnected), args.data());
        // An empty answer counts as not connected.
        return !result.isEmpty() && result[0] != 0;
    }

    void dropClient(uint64_t connection) override
    {
        WireWriter args;
        args.u64(_handle).u64(connection);
        _bridge.callSync(static_cast<int32_t>(NativeOp::dropClient), args.data());
    }

    // The event port stays open here, so the end of the stream can still be reported; streamDone
    // or the destructor closes it.
    QCoro::Task<void> close() override
    {
        WireWriter args;
        args.u64(_handle);
        NativeBridge *bridge = &_bridge;
        co_await bridge->callAsync(static_cast<int32_t>(NativeOp::closeServer), args.take());
    }

private:
    // The answer is the number of messages taken, counted from the front of the list.
    static qsizetype takenOf(const QByteArray &result)
    {
        WireReader reader(result.constData(), static_cast<size_t>(result.size()));
        return static_cast<qsizetype>(reader.u32());
    }

    // Tells the server how much of its reports the app has dealt with, so
    // that it reads on; while the app lags behind, the server stops reading
    // and the core's writes wait.
    void acknowledge(size_t bytes)
    {
        // Small amounts are collected to save calls. With reports measured at 100 KiB each, the
        // first two are only added up; the third brings the sum to 300 KiB, past the step of 256
        // KiB, and all 307200 bytes are acknowledged in one call.
        _dealtWith += bytes;
        if (_dealtWith < kAcknowledgeStep)
            return;
        WireWriter args;
        args.u64(_handle).u64(_dealtWith);
        _dealtWith = 0;
        try {
            _bridge.callSync(static_cast<int32_t>(NativeOp::acknowledgeEvents), args.data());
        } catch (const std::exception &error) {
            CommonPrint::log(QStringLiteral("IPC error: ") + QString::fromUtf8(error.what()));
        }
    }

    void onStream(QByteArray &&data)
    {
        // Without a first byte there is no tag to tell the report's kind.
        if (data.isEmpty())
            return;
        try {
            switch (static_cast<PostTag>(static_cast<uint8_t>(data[0]))) {
            case PostTag::streamItem: {
                WireReader reader(data.constData() + 1, static_cast<size_t>(data.size() - 1));
                IpcEvent event;
                const int32_t kind = reader.i32();
                // The number is checked before the cast, so the switch in the transport only meets
                // kinds it knows. The error is caught below and becomes a streamError.
                if (kind < 0 || kind > 3)
                    throw velnor::native::WireError("unknown event kind");
                event.kind = static_cast<IpcEventKind>(kind);
                event.connection = reader.u64();
                event.processId = reader.optionalU32();
                const std::string_view bytes = reader.bytesView();
                // The view points into `data` itself, so the distance between the two pointers is
                // the payload's position. With a payload of 100 bytes at offset 20 in a report of
                // 130, truncating leaves 120 bytes and removing the head leaves the 100.
                const auto offset = static_cast<qsizetype>(bytes.data() - data.constData());
                const auto size = static_cast<qsizetype>(bytes.size());
                // The error text lies behind the payload, so it has to be read before the buffer
                // is cut.
                if (auto error = reader.optionalText())
                    event.error = QString::fromStdString(*error);
                // The message keeps the report's own buffer: the head and
                // tail are cut off without copying the payload.
                data.truncate(offset + size);
                data.remove(0, offset);
                event.data = std::move(data);
                // A listener may delete this server, so it is tested before the acknowledgement.
                // That comes after the signal, so that only messages already handed on are
                // counted; other kinds of event are not.
                QPointer<NativeIpcServer> self(this);
                Q_EMIT this->event(event);
                if (self && event.kind == IpcEventKind::message)
                    acknowledge(static_cast<size_t>(size) + velnor::native::kReportOverhead);
                break;
            }
            case PostTag::streamError:
                Q_EMIT streamError(decodeText(data, 1));
                break;
            case PostTag::streamDone:
                // The port is closed before the signal, because a listener may delete this server
                // and nothing here may be touched afterwards.
                if (_port) {
                    _bridge.closePort(*_port);
                    _port.reset();
                }
                Q_EMIT streamDone();
                break;
            default:
                break;
            }
        } catch (const velnor::native::WireError &error) {
            // A malformed report is passed on as a stream error, so that the exception does not
            // escape into the event loop.
            Q_EMIT streamError(QString::fromUtf8(error.what()));
        }
    }

    NativeBridge &_bridge;
    uint64_t _handle;
    std::optional<int64_t> _port;
    // Measured bytes handed on since the last acknowledgement, overhead included.
    size_t _dealtWith = 0;
};

} // namespace

NativeBridge::NativeBridge() = default;
NativeBridge::~NativeBridge() = default;

NativeBridge &NativeBridge::instance()
{
    // Never deleted, so the context pointer given to the library and the references held by
    // servers stay valid until the process ends. The thread that calls this first owns the object,
    // and the queued drains run there.
    static NativeBridge *bridge = new NativeBridge();
    return *bridge;
}

// Not checked: it may only be used once init() has set the table, which holds for servers, as they
// come from bindServer.
const NativeBridge::Api &NativeBridge::api() const
{
    return *_api;
}

// Stricter than the test in callAsync, which needs only the table of entry points, so that init()
// can make its first call before _initialized is set.
void NativeBridge::requireInitialized() const
{
    if (!_initialized)
        throw StateError("Native library binding is not initialised");
}

QCoro::Task<void> NativeBridge::init()
{
    if (_initStarted)
        throw StateError("Native library binding is already initialised");
    // Set before the first step that can fail, so init() runs once: after a failed attempt, a
    // second call throws as well.
    _initStarted = true;
    // An absolute path beside the executable: never a search of the library path.
    _library.setFileName(QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral(VELNOR_NATIVE_LIBRARY_NAME)));
    if (!_library.load())
        throw StateError(QStringLiteral("Unable to load the native library: ") + _library.errorString());
    // The table is filled in a local and published only when it is complete and the build matches,
    // so no call can go through a half-filled one.
    auto api = std::make_unique<Api>();
    api->buildValue = reinterpret_cast<Api::BuildValue>(_library.resolve("velnor_native_build_value"));
    api->setPost = reinterpret_cast<Api::SetPost>(_library.resolve("velnor_native_set_post"));
    api->callAsync = reinterpret_cast<Api::CallAsync>(_library.resolve("velnor_native_call_async"));
    api->callSync = reinterpret_cast<Api::CallSync>(_library.resolve("velnor_native_call_sync"));
    api->free = reinterpret_cast<Api::Free>(_library.resolve("velnor_native_free"));
    api->retain = reinterpret_cast<Api::Handle>(_library.resolve("velnor_native_handle_retain"));
    api->release = reinterpret_cast<Api::Handle>(_library.resolve("velnor_native_handle_release"));
    api->setScriptLimit = reinterpret_cast<Api::SetLimit>(_library.resolve("velnor_native_set_script_time_limit_ms"));
    if (!api->buildValue || !api->setPost || !api->callAsync || !api->callSync || !api->free || !api->retain
        || !api->release || !api->setScriptLimit)
        throw StateError("The native library lacks an entry point of this binding");
    // Compared before any other entry point is called, since the signatures and the wire format
    // are only known to fit for the same build. The message shows both values in hexadecimal.
    const uint32_t built = api->buildValue();
    if (built != velnor::native::kNativeBuildValue)
        throw StateError(QStringLiteral("Native library build %1 does not match the binding's build %2")
                             .arg(QString::number(built, 16), QString::number(velnor::native::kNativeBuildValue, 16)));
    // The library needs the post function before the first asynchronous call, or the answer to it
    // could not come back; callAsync in turn needs _api.
    api->setPost(&NativeBridge::post, this);
    _api = std::move(api);
    co_await callAsync(static_cast<int32_t>(NativeOp::initialize), {});
    _initialized = true;
    // Profile builds evaluate their scripts through the library from now on.
    setScriptEvaluator([](std::string script, std::string configJson) -> QCoro::Task<std::string> {
        // Both temporary strings live in this coroutine's frame until the await ends, which
        // matters because evaluateScript takes them by reference.
        const QString result = co_await NativeBridge::instance().evaluateScript(QString::fromStdString(script),
                                                                                QString::fromStdString(configJson));
        co_return result.toStdString();
    });
}

// The library may call this from a thread of its own, so it touches nothing but the inbox and its
// flag, under the lock, and leaves the handlers to the event loop.
void NativeBridge::post(void *context, int64_t port, const uint8_t *data, int32_t length)
{
    auto *bridge = static_cast<NativeBridge *>(context);
    // Makes a copy, because the report is read later, when the library's buffer may be gone.
    QByteArray bytes(reinterpret_cast<const char *>(data), length);
    bool queueDrain = false;
    {
        std::lock_guard lock(bridge->_inboxMutex);
        bridge->_inbox.emplace_back(port, std::move(bytes));
        // The exchange gives the old value: of three reports that arrive before a drain starts,
        // only the first finds false and queues one.
        queueDrain = !std::exchange(bridge->_drainQueued, true);
    }
    // One wake-up of the event loop for a burst of reports, not one each.
    if (queueDrain)
        QMetaObject::invokeMethod(bridge, &NativeBridge::drainInbox, Qt::QueuedConnection);
}

void NativeBridge::drainInbox()
{
    // From here on a new report queues another drain: should a handler run a
    // nested event loop, the reports that come meanwhile still reach it.
    {
        std::lock_guard lock(_inboxMutex);
        _drainQueued = false;
    }
    QElapsedTimer turn;
    turn.start();
    // One report at a time, so that a nested drain goes on in their order.
    for (;;) {
        std::pair<int64_t, QByteArray> report;
        {
            std::lock_guard lock(_inboxMutex);
            if (_inbox.empty())
                return;
            // A long burst goes on in a later turn of the event loop, after
            // what else waits there (timers among it).
            if (turn.elapsed() >= kDrainTurnMs) {
                // A report that came in during this turn may have queued a drain already, and one
                // is enough. Nothing is lost, as the time is checked before a report is taken out.
                if (!std::exchange(_drainQueued, true))
                    QMetaObject::invokeMethod(this, &NativeBridge::drainInbox, Qt::QueuedConnection);
                return;
            }
            report = std::move(_inbox.front());
            _inbox.pop_front();
        }
        // Delivered outside the lock, so that a handler may run a nested drain and the library can
        // go on posting meanwhile.
        deliver(report.first, std::move(report.second));
    }
}

// A snapshot: reports may be added as soon as the lock is released.
size_t NativeBridge::waitingReports()
{
    std::lock_guard lock(_inboxMutex);
    return _inbox.size();
}

void NativeBridge::deliver(int64_t port, QByteArray &&data)
{
    const auto it = _ports.find(port);
    // The port was closed while the report waited, so nobody wants it any more.
    if (it == _ports.end())
        return;
    auto handler = it->second; // the handler may close its own port
    handler(std::move(data));
}

int64_t NativeBridge::openPort(std::function<void(QByteArray &&)> handler)
{
    // Numbers only go up, so a late report for a closed port cannot reach the handler of a newer
    // one. _ports has no lock: ports must be opened and closed on the thread that drains the
    // inbox.
    const int64_t port = ++_lastPort;
    _ports.emplace(port, std::move(handler));
    return port;
}

void NativeBridge::closePort(int64_t port)
{
    _ports.erase(port);
}

QCoro::Task<QByteArray> NativeBridge::callAsync(int32_t op, const std::vector<uint8_t> &args)
{
    if (!_api)
        throw StateError("Native library binding is not initialised");
    // Shared between the handler and this coroutine, so it stays valid for whichever of them ends
    // last.
    auto result = OneShot<QByteArray>::create();
    const int64_t port = openPort([this, result](QByteArray &&data) {
        // Only a report tagged ok is a success; an empty one or one with another tag fails the
        // call, with the text behind the tag as its message.
        if (data.isEmpty() || static_cast<PostTag>(static_cast<uint8_t>(data[0])) != PostTag::ok) {
            QString text;
            try {
                text = decodeText(data, 1);
            } catch (const std::exception &) {
                text = QStringLiteral("undecodable error");
            }
            result->fail(std::make_exception_ptr(NativeError(text.toStdString())));
        } else {
            // Cuts off the tag byte: a report of 5 bytes gives an answer of 4.
            result->complete(data.mid(1));
        }
    });
    _api->callAsync(op, port, args.data(), static_cast<int32_t>(args.size()));
    // Closes the port whether the call succeeds, fails or its coroutine is destroyed while
    // waiting. There is no time limit, so the wait lasts until the library answers.
    auto guard = qScopeGuard([this, port] { closePort(port); });
    co_return *(co_await result->wait());
}

QByteArray NativeBridge::callSync(int32_t op, const std::vector<uint8_t> &args)
{
    requireInitialized();
    uint8_t *out = nullptr;
    int32_t length = 0;
    const int32_t status = _api->callSync(op, args.data(), static_cast<int32_t>(args.size()), &out, &length);
    QByteArray data(reinterpret_cast<const char *>(out), length);
    // The buffer goes back to the library that allocated it, and does so before the status is
    // looked at, so that it is not leaked when an error is thrown. `data` already holds a copy.
    _api->free(out);
    // A client that has gone gets its own exception type, so that senders can tell it from other
    // failures. With a status other than 0 the buffer holds the error text instead of a result.
    if (status == velnor::native::kSyncClientGone)
        throw IpcClientGone(decodeText(data, 0).toStdString());
    if (status != 0)
        throw NativeError(decodeText(data, 0).toStdString());
    return data;
}

QCoro::Task<std::shared_ptr<IpcServer>> NativeBridge::bindServer(const QString &pipeName)
{
    requireInitialized();
    WireWriter args;
    args.text(pipeName.toStdString());
    const QByteArray result = co_await callAsync(static_cast<int32_t>(NativeOp::bindServer), args.take());
    WireReader reader(result.constData(), static_cast<size_t>(result.size()));
    const uint64_t handle = reader.u64();
    // Read only to step over the field.
    reader.u32(); // size hint
    // The server object takes over the handle and releases it in its destructor. It passes on no
    // events until listen() is called.
    co_return std::make_shared<NativeIpcServer>(*this, handle);
}

QCoro::Task<QString> NativeBridge::evaluateScript(const QString &script, const QString &configuration)
{
    requireInitialized();
    WireWriter args;
    args.text(script.toStdString()).text(configuration.toStdString());
    const QByteArray result = co_await callAsync(static_cast<int32_t>(NativeOp::evaluateScript), args.take());
    co_return decodeText(result, 0);
}

void NativeBridge::setScriptTimeLimit(std::chrono::milliseconds limit)
{
    requireInitialized();
    // The library takes 32-bit milliseconds: two seconds go as 2000, and a limit above 2147483647
    // does not fit.
    _api->setScriptLimit(static_cast<int32_t>(limit.count()));
}
