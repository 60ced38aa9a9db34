/*
 * Carries core calls over a message pipe and matches the replies to them. invoke gives each call
 * an id and an entry in the pending table, waits for a connection, sends the request and sleeps on
 * the call's completion. That completion is settled by a reply, a failed send, the deadline sweep
 * or failAll. Frames with a method key are callbacks, whose events go to the event manager by
 * default; a reply that names a spill file is read on a worker first. Settling can resume the
 * caller at once, so shared state is put in order before it.
 */
#include "core/core_rpc_client.h"

#include "common/json/json.h"
#include "common/print.h"
#include "common/scheduling/run_on_worker.h"
#include "core/core_event_manager.h"
#include "core/core_spill_file.h"
#include "models/connection_records.h"

#include <QPointer>

#include <qcoro/qcorofuture.h>

#include <algorithm>
#include <vector>

using std::chrono::milliseconds;

namespace {

// A frame that breaks the protocol's shape. Its text names the rule that was
// broken and never quotes the frame.
class FrameFormatError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

std::string methodName(CoreMethod method)
{
    return std::string(coreMethodName(method));
}

// A request that could not be handed to the pipe.
CoreMethodException sendFailure(CoreMethod method, const std::exception &error)
{
    // The pipe's own error types pick the code: a gone peer counts as disconnected, a full queue
    // gets its own code, and the rest become transport_error with the original text as details.
    if (dynamic_cast<const IpcClientGone *>(&error))
        return CoreMethodException(CoreErrorCode::transportDisconnected, "Core transport disconnected");
    if (dynamic_cast<const IpcSendQueueFull *>(&error))
        return CoreMethodException(CoreErrorCode::sendQueueFull,
                                   "Core is not reading its requests; " + methodName(method) + " was not sent");
    return CoreMethodException(CoreErrorCode::transportError, "Unable to send " + methodName(method) + " to Core",
                               CoreJson(std::string(error.what())));
}

// A request's frame text, the arguments written straight into it.
QByteArray encodeRequest(uint64_t id, CoreMethod method, const CoreJson &arguments)
{
    // For id 7, getTraffic and null arguments the text is
    // {"id":"7","method":"getTraffic","arguments":null}. The id travels as text, the form in which
    // handleReply expects it back. Neither it nor the method name needs escaping.
    std::string text;
    text.reserve(160);
    text.append("{\"id\":\"").append(std::to_string(id)).append("\",\"method\":\"").append(coreMethodName(method));
    text.append("\",\"arguments\":");
    try {
        appendCompactJson(text, arguments);
    } catch (const CoreJson::exception &error) {
        throw CoreMethodException(CoreErrorCode::transportError, "Unable to send " + methodName(method) + " to Core",
                                  CoreJson("arguments cannot be encoded: " + std::string(error.what())));
    }
    text += '}';
    return QByteArray(text.data(), static_cast<qsizetype>(text.size()));
}

std::optional<std::string> optionalText(const CoreJson &object, const char *key)
{
    const auto it = object.find(key);
    if (it == object.end() || it->is_null())
        return std::nullopt;
    if (!it->is_string())
        throw FrameFormatError(std::string("\"") + key + "\" is not text");
    return it->get<std::string>();
}

// A frame (or spill file) of the core. One that holds a value the reader
// could not keep (nested deeper than maxJsonDepth, far beyond any reply or
// event of the protocol, or a number beyond the range of a double) is bad as
// a whole: nothing after this sees any part of it.
CoreJson parseFrame(const char *begin, const char *end)
{
    CoreJson value;
    try {
        value = parseJson(std::string_view(begin, static_cast<size_t>(end - begin)));
    } catch (const CoreJson::parse_error &error) {
        // The library's own message can quote the input, so just its error number and byte
        // position are passed on.
        throw FrameFormatError("invalid JSON (error " + std::to_string(error.id) + " at byte "
                               + std::to_string(error.byte) + ")");
    }
    try {
        requireIntactJson(value);
    } catch (const JsonReadError &error) {
        throw FrameFormatError(error.what());
    }
    return value;
}

bool hasType(const CoreJson &value, CoreResultType type)
{
    // Null passes for every type, so a caller that asked for a text or a map must still check for
    // it, as _invokeMessage does.
    if (value.is_null())
        return true;
    switch (type) {
    case CoreResultType::any:
        return true;
    case CoreResultType::map:
        return value.is_object();
    case CoreResultType::list:
        return value.is_array();
    case CoreResultType::flag:
        return value.is_boolean();
    case CoreResultType::text:
        return value.is_string();
    case CoreResultType::number:
        return value.is_number();
    }
    return false;
}

const char *typeName(CoreResultType type)
{
    switch (type) {
    case CoreResultType::any:
        return "any value";
    case CoreResultType::map:
        return "a map";
    case CoreResultType::list:
        return "a list";
    case CoreResultType::flag:
        return "a flag";
    case CoreResultType::text:
        return "a text";
    case CoreResultType::number:
        return "a number";
    }
    return "";
}

// A result that its method's converter could not read.
class ResultConversionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The getConnections result converter: the connections read as records. One
// connection that does not read fails the whole reply.
void convertResult(CoreMethod method, CoreJson &object)
{
    if (method != CoreMethod::getConnections)
        return;
    const auto error = object.find("error");
    const auto file = object.find("file");
    if ((error != object.end() && !error->is_null()) || (file != object.end() && !file->is_null()))
        return;
    const auto result = object.find("result");
    std::vector<TrackerInfo> infos;
    try {
        infos = trackerInfosOf(result != object.end() ? *result : CoreJson());
    } catch (const std::exception &failure) {
        throw ResultConversionError("Core answered getConnections with a connection that does not read: "
                                    + coreReadFailureText(failure));
    }
    CoreJson connections = CoreJson::array();
    for (const TrackerInfo &info : infos)
        connections.push_back(info.toJson());
    object["result"] = std::move(connections);
}

} // namespace

milliseconds coreGuardFor(int64_t timeoutMs)
{
    // For 5000 ms this gives 5000 * 2 + 5000 = 15000 ms; the fixed part still leaves 5000 ms when
    // the timeout is zero.
    return milliseconds(timeoutMs * 2 + 5000);
}

CoreRpcClient::CoreRpcClient(DesktopCoreTransportBinding *binding, QString spillDir, CoreRpcTimeouts timeouts,
                             QObject *parent)
    : QObject(parent), _binding(binding), _spillDir(std::move(spillDir)), _timeouts(timeouts),
      _clock(timeouts.clock ? *timeouts.clock : systemClock())
{
    _frames = connect(binding, &DesktopCoreTransportBinding::frame, this, &CoreRpcClient::handleFrame);
    _events = connect(binding, &DesktopCoreTransportBinding::event, this, &CoreRpcClient::handleTransportEvent);
    _lastReplyAt = _clock.now().count();
    // By default the core's events go to the event manager, in order.
    _callbackHandler = [](const CoreJson &arguments) {
        for (CoreEvent &event : coreEventsFromData(arguments))
            coreEventManager().sendEvent(std::move(event));
    };
}

CoreRpcClient::~CoreRpcClient()
{
    disconnect(_frames);
    disconnect(_events);
    // Calls still waiting end now rather than never.
    _closed = true;
    failAll(CoreMethodException(CoreErrorCode::transportDisconnected, "Core RPC client is closed"));
}

QCoro::Task<std::optional<CoreJson>> CoreRpcClient::invoke(CoreMethod method, CoreJson arguments,
                                                           std::optional<milliseconds> timeout, CoreResultType type)
{
    if (_closed)
        throw CoreMethodException(CoreErrorCode::transportDisconnected, "Core RPC client is closed");
    const uint64_t id = ++_counter;
    auto completion = PendingReply::create();
    // Registered before any waiting, so that failAll also reaches a call that still waits for a
    // connection. Until awaitingReply is set the deadline sweep passes it over.
    _pending.emplace(id, Pending {completion, method});
    const milliseconds limit = timeout.value_or(_timeouts.defaultLimit);
    // The client's clock, kept so that the call can still tell how long it
    // took once the client has gone (the clock outlives every call).
    Clock &clock = _clock;
    const qint64 startedAt = clock.now().count();
    // The client may be destroyed while this coroutine is suspended. After each co_await the
    // completion or this pointer is checked before members are used.
    QPointer<CoreRpcClient> self(this);

    Outcome outcome;
    bool timedOut = false;
    std::optional<CoreMethodException> failure;
    try {
        // Encoded before anything waits, so that unencodable arguments fail
        // at once.
        QByteArray request = encodeRequest(id, method, arguments);
        int gate = 1;
        if (!_binding->transport()->isPeerAccepted()) {
            // The wait for a connection is cut to the call's own limit: with 10000 ms allowed for
            // connecting and a limit of 2000 ms it ends after 2000 ms.
            auto connecting = waitForConnection(completion, std::min(_timeouts.connectionWait, limit));
            gate = co_await std::move(connecting);
        }
        if (completion->isCompleted()) {
            // The call was settled during the wait for a connection: wait() rethrows a failure,
            // and a null outcome stands for a timeout.
            outcome = *(co_await completion->wait());
            timedOut = !outcome;
        } else if (const qint64 now = clock.now().count(); gate != 1 || now - startedAt >= limit.count() || !self) {
            // Time spent connecting counts against the limit, so a call that used it up is not
            // sent at all. A limit of zero ends here too.
            timedOut = true;
        } else {
            enqueue(Outgoing {completion, method, std::move(request), id});
            if (const auto entry = _pending.find(id); entry != _pending.end() && !completion->isCompleted()) {
                entry->second.awaitingReply = true;
                entry->second.startedAt = startedAt;
                entry->second.limit = limit.count();
                // The most that replies to other calls can stretch this one. With 10000 ms of
                // hardCapExtra a limit of 3000 ms is capped at 9000 ms and a limit of 20000 ms at
                // 30000 ms.
                entry->second.hardCap = std::min(limit * 3, limit + _timeouts.hardCapExtra).count();
                const qint64 deadline = deadlineOf(entry->second);
                // Completing with a null pointer is the mark of a timeout; a reply without a
                // result arrives as a pointer to a null value instead.
                if (deadline <= now)
                    completion->complete(nullptr);
                else
                    scheduleSweep(deadline);
            }
            outcome = *(co_await completion->wait());
            timedOut = !outcome;
        }
    } catch (const CoreMethodException &error) {
        // Kept rather than thrown on, so that the cleanup below runs for failures as well.
        failure = error;
    } catch (const std::exception &error) {
        failure = CoreMethodException(CoreErrorCode::transportError, "Unable to send " + methodName(method) + " to Core",
                                      CoreJson(std::string(error.what())));
    }
    if (self) {
        removePending(id, completion);
        // A request that no one waits for any more need not reach the core.
        if (timedOut)
            withdraw(id);
    }
    if (failure)
        throw *failure;
    if (timedOut) {
        CommonPrint::log("Core method " + methodName(method) + " timed out after " + std::to_string(clock.now().count() - startedAt)
                         + "ms");
        co_return std::nullopt;
    }
    if (!hasType(*outcome, type)) {
        throw CoreMethodException(CoreErrorCode::transportError, "Unable to send " + methodName(method) + " to Core",
                                  CoreJson(std::string("the result is not ") + typeName(type)));
    }
    // The result is this call's own: nothing else reads it once the call ends.
    std::optional<CoreJson> result(std::move(*outcome));
    co_return result;
}

void CoreRpcClient::enqueue(Outgoing outgoing)
{
    // If A, B and C are enqueued in one pass, A is sent straight away below, while B and C land in
    // the outbox and leave with flushOutbox.
    if (_flushQueued) {
        _outbox.push_back(std::move(outgoing));
        return;
    }
    // The first request of a pass of the event loop goes out at once; the
    // ones after it in the same pass wait for its end and go out together.
    _flushQueued = true;
    // Scheduled before the send, so that the flag is cleared again even if the send throws.
    QMetaObject::invokeMethod(this, &CoreRpcClient::flushOutbox, Qt::QueuedConnection);
    try {
        _binding->send(outgoing.request, outgoing.id);
    } catch (const std::exception &error) {
        throw sendFailure(outgoing.method, error);
    }
}

// Asks the transport to drop the request of a call that timed out. One still in the outbox needs
// no such step, as flushOutbox skips completed calls. A failure is just logged because the
// caller's outcome is settled.
void CoreRpcClient::withdraw(uint64_t id)
{
    try {
        _binding->withdraw({id});
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Unable to withdraw a core request: ") + error.what());
    }
}

void CoreRpcClient::flushOutbox()
{
    // Cleared first, so that a request made from here on starts a new round instead of landing in
    // an outbox that nobody will flush.
    _flushQueued = false;
    std::vector<Outgoing> batch = std::move(_outbox);
    _outbox.clear();
    // Calls that ended meanwhile (timed out, failed, closed) send nothing.
    QList<IpcMessage> requests;
    requests.reserve(static_cast<qsizetype>(batch.size()));
    // Runs parallel to requests: sending[i] is the source of requests[i]. The pointers hold
    // because batch is not resized after this.
    std::vector<const Outgoing *> sending;
    for (Outgoing &outgoing : batch) {
        if (outgoing.completion->isCompleted())
            continue;
        requests.push_back(IpcMessage {std::move(outgoing.request), outgoing.id});
        sending.push_back(&outgoing);
    }
    if (requests.isEmpty())
        return;
    size_t taken = 0;
    std::exception_ptr error;
    try {
        // sendAll tells how many requests it took from the front. If it takes 3 of 5, those at
        // index 3 and 4 fail; if it throws, taken stays 0 and all of them fail.
        taken = static_cast<size_t>(_binding->sendAll(requests));
    } catch (...) {
        error = std::current_exception();
    }
    // The requests that the pipe did not take fail at once.
    for (size_t i = taken; i < sending.size(); ++i) {
        const Outgoing &outgoing = *sending[i];
        try {
            if (error)
                std::rethrow_exception(error);
            throw IpcSendQueueFull("too much waits to be written to the IPC peer");
        } catch (const std::exception &failed) {
            outgoing.completion->fail(std::make_exception_ptr(sendFailure(outgoing.method, failed)));
        }
    }
}

// Races the transport's connection against the end of the call itself, through a gate that either
// side can open. The caller reads the call's own outcome from the completion, so the gate passes
// just a number.
QCoro::Task<int> CoreRpcClient::waitForConnection(std::shared_ptr<PendingReply> completion, milliseconds limit)
{
    // 0: the call completed meanwhile; 1: a core is connected; 2: the wait timed out.
    if (_binding->transport()->isPeerAccepted())
        co_return 1;
    auto gate = OneShot<int>::create();
    const int token = completion->onSettled([gate] { gate->complete(0); });
    // This coroutine can outlast the outer one when the call ends first, so it takes what it needs
    // as parameters, which its frame keeps.
    auto wait = [](DesktopCoreTransportBinding *binding, milliseconds limit,
                   std::shared_ptr<OneShot<int>> gate) -> QCoro::Task<void> {
        try {
            co_await binding->waitUntilConnected(limit);
            gate->complete(1);
        } catch (const TimeoutError &) {
            gate->complete(2);
        } catch (...) {
            gate->fail(std::current_exception());
        }
    };
    wait(_binding, limit, gate);
    std::optional<int> outcome;
    try {
        outcome = co_await gate->wait();
    } catch (...) {
        completion->removeCallback(token);
        throw;
    }
    completion->removeCallback(token);
    co_return *outcome;
}

qint64 CoreRpcClient::deadlineOf(const Pending &call) const
{
    // Replies to other calls show that the core is alive and push the deadline back, up to the
    // hard cap. With startedAt 1000, limit 3000 and hardCap 9000 the deadline is 4000; a reply at
    // 3500 moves it to 6500, and 10000 is the latest.
    return std::min(call.startedAt + call.hardCap, std::max(call.startedAt, _lastReplyAt) + call.limit);
}

void CoreRpcClient::scheduleSweep(qint64 deadline)
{
    // One timer serves all calls. One that fires no later than this deadline is enough, since the
    // sweep sets the next one itself; an earlier deadline replaces it.
    if (_deadlineTimer && _sweepAt <= deadline)
        return;
    _sweepAt = deadline;
    _deadlineTimer = _clock.singleShot(milliseconds(std::max<qint64>(deadline - _clock.now().count(), 0)),
                                       [this] { sweepDeadlines(); });
}

void CoreRpcClient::sweepDeadlines()
{
    _sweepAt = -1;
    // Without this reset scheduleSweep would take the fired timer for a running one and set none.
    _deadlineTimer.reset();
    const qint64 now = _clock.now().count();
    std::vector<std::shared_ptr<PendingReply>> expired;
    std::optional<qint64> next;
    for (const auto &[id, call] : _pending) {
        if (!call.awaitingReply || call.completion->isCompleted())
            continue;
        const qint64 deadline = deadlineOf(call);
        // Replies may have moved the deadline since the timer was set, so a sweep can find nothing
        // expired and just arm itself for the soonest deadline left.
        if (deadline <= now)
            expired.push_back(call.completion);
        else
            next = std::min(next.value_or(deadline), deadline);
    }
    if (next)
        scheduleSweep(*next);
    // Settled last: each settled call resumes at once and leaves the table.
    for (const auto &completion : expired)
        completion->complete(nullptr);
}

void CoreRpcClient::removePending(uint64_t id, const std::shared_ptr<PendingReply> &completion)
{
    const auto it = _pending.find(id);
    if (it != _pending.end() && it->second.completion == completion)
        _pending.erase(it);
}

void CoreRpcClient::handleFrame(const QByteArray &frame)
{
    try {
        CoreJson value = parseFrame(frame.constData(), frame.constData() + frame.size());
        if (!value.is_object())
            throw FrameFormatError("Core transport data is not an object");
        // The method key tells the core's own callbacks from replies. A frame that fails to read
        // is logged and dropped, and the call it belonged to waits on until its deadline.
        if (value.contains("method"))
            handleCallback(value);
        else
            handleReply(std::move(value));
    } catch (const std::exception &error) {
        CommonPrint::log(std::string("Failed to parse transport data: ") + error.what());
    }
}

namespace {

// The keys of a reply object besides its result; throws FrameFormatError
// when they have the wrong types.
struct ReplyHead {
    std::optional<std::string> id;
    std::optional<CoreMethodException> error;
    std::optional<std::string> file;
};

ReplyHead readReplyHead(const CoreJson &value)
{
    ReplyHead reply;
    reply.id = optionalText(value, "id");
    reply.file = optionalText(value, "file");
    const auto error = value.find("error");
    // Only an object counts as an error; null or any other kind leaves the reply without one.
    if (error != value.end() && error->is_object()) {
        const auto code = error->find("code");
        const auto message = error->find("message");
        if (code == error->end() || !code->is_string())
            throw FrameFormatError("error \"code\" is not text");
        if (message == error->end() || !message->is_string())
            throw FrameFormatError("error \"message\" is not text");
        std::optional<CoreJson> details;
        if (const auto d = error->find("details"); d != error->end())
            details = *d;
        reply.error.emplace(code->get<std::string>(), message->get<std::string>(), details);
    }
    return reply;
}

// Completes a call with a reply: its error, or its result (null when it has
// none), moved out of the reply object.
template <class Pending>
void completeWith(Pending &completion, const ReplyHead &head, CoreJson &object)
{
    if (completion.isCompleted())
        return;
    if (head.error) {
        completion.fail(std::make_exception_ptr(*head.error));
        return;
    }
    // Allocated even when there is no result, because invoke takes a null pointer for a timeout.
    auto result = std::make_shared<CoreJson>();
    if (const auto found = object.find("result"); found != object.end())
        *result = std::move(*found);
    completion.complete(std::move(result));
}

} // namespace

void CoreRpcClient::handleReply(CoreJson &&value)
{
    const ReplyHead head = readReplyHead(value);
    // Set before the id is looked at, so a reply to an unknown or ended call extends the waiting
    // calls as well.
    _lastReplyAt = _clock.now().count();
    std::optional<Pending> entry;
    if (head.id) {
        const std::string &id = *head.id;
        // Only the canonical decimal form of an identifier that was issued.
        if (!id.empty() && id.size() <= 20 && std::all_of(id.begin(), id.end(), [](char c) { return c >= '0' && c <= '9'; })
            && (id.size() == 1 || id[0] != '0')) {
            try {
                // The length check lets through 20 digits, but 99999999999999999999 is above the
                // largest 64-bit value 18446744073709551615; std::stoull then throws out_of_range
                // and the reply counts as unknown.
                const uint64_t number = std::stoull(id);
                if (const auto it = _pending.find(number); it != _pending.end()) {
                    entry = std::move(it->second);
                    // From here neither the sweep nor failAll can find the call, so each path
                    // below must settle the completion, or invoke would wait forever.
                    _pending.erase(it);
                }
            } catch (const std::out_of_range &) {
            }
        }
    }
    if (!entry || entry->completion->isCompleted()) {
        discardSpillFiles(value);
        return;
    }
    if (!head.file) {
        completeWith(*entry->completion, head, value);
        return;
    }
    // Not awaited: resolveSpill gets copies and touches no member, so it can finish after the
    // client has gone.
    resolveSpill(_spillDir, *head.file, entry->method, entry->completion);
}

namespace {

struct SpillOutcome {
    CoreJson object;
    std::string error;
};

// Runs on a background worker: reads, deletes and decodes one spill file.
std::shared_ptr<SpillOutcome> readSpillReply(const QString &file, CoreMethod method)
{
    auto out = std::make_shared<SpillOutcome>();
    try {
        const QByteArray bytes = readSpillFileBytes(file);
        // Deleted as soon as its bytes are in memory, so the two handlers for content errors below
        // have no file left to remove. The last handler also covers a failed read and therefore
        // deletes it itself.
        removeSpillFile(file);
        CoreJson object = parseFrame(bytes.constData(), bytes.constData() + bytes.size());
        if (!object.is_object())
            throw FrameFormatError("Spill file holds no object");
        convertResult(method, object);
        out->object = std::move(object);
    } catch (const FrameFormatError &error) {
        out->error = std::string("Spill file is not a reply: ") + error.what();
    } catch (const ResultConversionError &error) {
        out->error = error.what();
    } catch (const std::exception &error) {
        removeSpillFile(file);
        out->error = error.what();
    }
    return out;
}

} // namespace

QCoro::Task<void> CoreRpcClient::resolveSpill(QString spillDir, std::string path, CoreMethod method,
                                              std::shared_ptr<PendingReply> completion)
{
    const std::optional<QString> file = spillFileIn(QString::fromStdString(path), spillDir);
    if (!file) {
        completion->fail(std::make_exception_ptr(CoreMethodException(
            CoreErrorCode::spillError, "Core answered with a file outside its spill directory: " + path)));
        co_return;
    }
    // The worker hands the decoded object over by pointer: no copy of a large reply.
    // A named lambda: GCC 12 destroys a capture of a temporary lambda in a
    // co_await expression twice.
    auto read = [file = *file, method] { return readSpillReply(file, method); };
    const std::shared_ptr<SpillOutcome> outcome = co_await runOnWorker(std::move(read));
    // Failures come back from the worker as text, so an empty error means that the object can be
    // used.
    if (!outcome->error.empty()) {
        completion->fail(std::make_exception_ptr(CoreMethodException(CoreErrorCode::spillError, outcome->error)));
        co_return;
    }
    try {
        // The object from the file takes the place of the reply, so it may carry an error of its
        // own. A file key in it is not followed.
        const ReplyHead head = readReplyHead(outcome->object);
        completeWith(*completion, head, outcome->object);
    } catch (const std::exception &error) {
        completion->fail(std::make_exception_ptr(
            CoreMethodException(CoreErrorCode::spillError, std::string("Spill file is not a reply: ") + error.what())));
    }
}

void CoreRpcClient::discardSpillFiles(const CoreJson &value)
{
    QStringList paths;
    // A result that is a text can be a path as well; spillFileIn sorts out the texts that name no
    // file of the spill directory.
    for (const char *key : {"file", "result"}) {
        const auto it = value.find(key);
        if (it != value.end() && it->is_string()) {
            if (auto file = spillFileIn(QString::fromStdString(it->get<std::string>()), _spillDir))
                paths.append(*file);
        }
    }
    if (paths.isEmpty())
        return;
    runDetachedOnWorker([paths] {
        for (const QString &path : paths)
            removeSpillFile(path);
    });
}

void CoreRpcClient::handleCallback(const CoreJson &value)
{
    // Called for its check alone: an id that is not text makes the frame invalid.
    optionalText(value, "id");
    const auto method = value.find("method");
    if (!method->is_string())
        throw FrameFormatError("callback \"method\" is not text");
    const auto known = coreMethodFromName(method->get<std::string>());
    if (!known)
        throw FrameFormatError("callback \"method\" names no core method");
    if (*known != CoreMethod::message) {
        CommonPrint::log("Unknown core callback method: " + methodName(*known));
        return;
    }
    if (_callbackHandler) {
        const auto arguments = value.find("arguments");
        // Missing arguments are passed as null, from which coreEventsFromData makes no events.
        _callbackHandler(arguments == value.end() ? CoreJson() : *arguments);
    }
}

void CoreRpcClient::handleTransportEvent(const DesktopTransportEvent &event)
{
    if (const auto *disconnected = std::get_if<TransportDisconnected>(&event)) {
        // A client that was never accepted carried none of our calls.
        if (disconnected->accepted)
            failAll(CoreMethodException(CoreErrorCode::transportDisconnected, "Core transport disconnected"));
    } else if (const auto *failed = std::get_if<TransportFailed>(&event)) {
        failAll(CoreMethodException(CoreErrorCode::transportError, "Core transport failed",
                                    CoreJson(failed->message.toStdString())));
    }
}

void CoreRpcClient::failAll(const CoreMethodException &error)
{
    // The table is emptied before anything is failed, because a resumed caller can start a new
    // call at once and would change the table under the loop.
    auto pending = std::move(_pending);
    _pending.clear();
    for (auto &[id, entry] : pending) {
        if (!entry.completion->isCompleted())
            entry.completion->fail(std::make_exception_ptr(error));
    }
}

QCoro::Task<void> CoreRpcClient::close()
{
    // A second close does nothing. The flag is set before the calls fail, so a caller that tries
    // again at once is refused by invoke.
    if (!_closed) {
        _closed = true;
        failAll(CoreMethodException(CoreErrorCode::transportDisconnected, "Core RPC client is closed"));
        disconnect(_frames);
        disconnect(_events);
    }
    co_return;
}
