// Entry points of the native library: call dispatch, server handles and the
// report path back to the app.
#include "native/native_api.h"

#include "native/pipe_server.h"
#include "native/script_eval.h"
#include "native/wire_codec.h"

#include <QtConcurrent/QtConcurrentRun>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string_view>
#include <vector>

using namespace velnor::native;

namespace {

// Held through the whole callback, so once velnor_native_set_post returns, the previous function
// is no longer running and its context is not used again. The mutex is not recursive: a callback
// that posts or sets the post function on the same thread would deadlock.
std::mutex g_postMutex;
VelnorNativePostFn g_post = nullptr;
void *g_postContext = nullptr;
std::atomic<int32_t> g_scriptLimitMs {10'000};

// With no function set the report is dropped, not queued. The callers below pass buffers that die
// soon after this returns, so the callback has to copy whatever it keeps.
void post(int64_t port, const uint8_t *data, size_t length)
{
    std::lock_guard lock(g_postMutex);
    if (g_post)
        g_post(g_postContext, port, data, static_cast<int32_t>(length));
}

void post(int64_t port, const std::vector<uint8_t> &buffer)
{
    post(port, buffer.data(), buffer.size());
}

// The answer is the ok tag byte followed directly by the encoded result; with the default argument
// it is that one byte alone.
void postOk(int64_t port, WireWriter result = {})
{
    std::vector<uint8_t> buffer {static_cast<uint8_t>(PostTag::ok)};
    const auto &data = result.data();
    buffer.insert(buffer.end(), data.begin(), data.end());
    post(port, buffer);
}

void postTagged(int64_t port, PostTag tag, const std::string *text = nullptr)
{
    WireWriter writer;
    writer.u8(static_cast<uint8_t>(tag));
    if (text)
        writer.text(*text);
    post(port, writer.data());
}

// One pipe server and the references that the app holds on it.
struct ServerEntry {
    std::unique_ptr<PipeServer> server;
    // The first reference belongs to the handle that bindServer reports. The count changes only
    // under g_serversMutex: bind gives 1, a retain 2, two releases bring it to 0, and the server
    // is forgotten.
    int references = 1;
    // Empty until serverEvents names a port; a server that never had one gets no streamDone.
    std::optional<int64_t> sinkPort;
};

// Guards the map, the next handle and the reference counts. No code here posts or stops a server
// while holding it, so a slow callback or stop does not block other handles.
std::mutex g_serversMutex;
// Shared pointers let an operation go on using an entry it has looked up after another thread has
// erased the handle.
std::map<uint64_t, std::shared_ptr<ServerEntry>> g_servers;
// Starts at 1, so 0 does not name the first server.
uint64_t g_nextHandle = 1;

std::shared_ptr<ServerEntry> findServer(uint64_t handle)
{
    std::lock_guard lock(g_serversMutex);
    const auto it = g_servers.find(handle);
    return it == g_servers.end() ? nullptr : it->second;
}

// Stops the server and ends its event stream.
void stopServer(const std::shared_ptr<ServerEntry> &entry)
{
    // Both closeServer and the last release come here, so stop() can run twice on one server.
    // Resetting the port below keeps the second pass from ending the stream again.
    entry->server->stop();
    if (entry->sinkPort)
        postTagged(*entry->sinkPort, PostTag::streamDone);
    entry->sinkPort.reset();
}

void forgetServer(uint64_t handle)
{
    std::shared_ptr<ServerEntry> entry;
    {
        std::lock_guard lock(g_serversMutex);
        const auto it = g_servers.find(handle);
        if (it == g_servers.end())
            return;
        // This copy keeps the entry alive past the erase, so the stop can run after the lock is
        // released.
        entry = it->second;
        g_servers.erase(it);
    }
    stopServer(entry);
}

// Posts one server event as a stream item. A message whose payload comes with
// room in front is reported from its own buffer: the report's head is written
// into the room and the absent error after the payload, with no copy.
void postEvent(int64_t port, PipeServerEvent event)
{
    // dataOffset must not exceed the size of the data, or this unsigned subtraction wraps to a
    // huge length.
    const size_t length = event.data.size() - event.dataOffset;
    if (event.kind == PipeServerEvent::Kind::message && event.dataOffset == kMessageReportRoom && !event.processId
        && !event.error && length <= static_cast<size_t>(INT32_MAX)) {
        // These fields must match the general path below in order and encoding, because the
        // receiver cannot tell which path was used. The memcpy takes exactly kMessageReportRoom
        // bytes, so a changed field needs a changed constant. That fixed size is also why an event
        // with a process id or an error goes the other way.
        WireWriter head;
        head.u8(static_cast<uint8_t>(PostTag::streamItem))
            .i32(static_cast<int32_t>(event.kind))
            .u64(event.connection)
            .optionalU32(std::nullopt)
            .i32(static_cast<int32_t>(length));
        std::memcpy(event.data.data(), head.data().data(), kMessageReportRoom);
        event.data.push_back('\0'); // no error text
        post(port, reinterpret_cast<const uint8_t *>(event.data.data()), event.data.size());
        return;
    }
    WireWriter writer;
    writer.u8(static_cast<uint8_t>(PostTag::streamItem));
    writer.i32(static_cast<int32_t>(event.kind));
    writer.u64(event.connection);
    writer.optionalU32(event.processId);
    writer.bytes(event.data.data() + event.dataOffset, length);
    writer.optionalText(event.error);
    post(port, writer.data());
}

// Each operation answers on the given port. Exceptions from reading the arguments are left to
// velnor_native_call_async, which turns them into an error answer.
void runAsync(int32_t op, int64_t port, WireReader &reader)
{
    switch (static_cast<NativeOp>(op)) {
    case NativeOp::initialize:
        postOk(port);
        return;
    case NativeOp::bindServer: {
        const std::string name = reader.text();
        try {
            auto entry = std::make_shared<ServerEntry>();
            entry->server = PipeServer::bind(name);
            uint64_t handle;
            {
                // The entry is registered only after the bind has succeeded, so a failed bind uses
                // up no handle.
                std::lock_guard lock(g_serversMutex);
                handle = g_nextHandle++;
                g_servers.emplace(handle, entry);
            }
            WireWriter result;
            result.u64(handle).u32(static_cast<uint32_t>(sizeof(ServerEntry)));
            postOk(port, std::move(result));
        } catch (const std::exception &error) {
            const std::string text = error.what();
            postTagged(port, PostTag::error, &text);
        }
        return;
    }
    case NativeOp::closeServer: {
        const uint64_t handle = reader.u64();
        // The entry stays in the map: closing stops the server but drops no reference, so the
        // handle still has to be released. An unknown handle is answered with ok too.
        if (auto entry = findServer(handle))
            stopServer(entry);
        postOk(port);
        return;
    }
    case NativeOp::serverEvents: {
        const uint64_t handle = reader.u64();
        const std::string sink = reader.text();
        // Two ports are in play: this one, sent as decimal text ("8123" becomes 8123), carries the
        // events, while the call's own port gets only the answer.
        const int64_t sinkPort = std::strtoll(sink.c_str(), nullptr, 10);
        auto entry = findServer(handle);
        if (!entry) {
            const std::string text = "unknown server handle";
            postTagged(port, PostTag::error, &text);
            return;
        }
        entry->sinkPort = sinkPort;
        // The sink captures the port by value and so does not depend on the entry.
        entry->server->setSink([sinkPort](PipeServerEvent event) { postEvent(sinkPort, std::move(event)); });
        postOk(port);
        return;
    }
    case NativeOp::evaluateScript: {
        std::string script = reader.text();
        std::string config = reader.text();
        // Read when the call arrives, so a later change of the limit does not touch a script
        // already handed over.
        const auto limit = std::chrono::milliseconds(g_scriptLimitMs.load());
        (void)QtConcurrent::run([port, script = std::move(script), config = std::move(config), limit] {
            const ScriptResult result = evaluateProfileScript(script, config, limit);
            if (result.ok) {
                WireWriter writer;
                writer.text(result.text);
                postOk(port, std::move(writer));
            } else {
                postTagged(port, PostTag::error, &result.text);
            }
        });
        return;
    }
    default: {
        const std::string text = "unknown operation";
        postTagged(port, PostTag::error, &text);
        return;
    }
    }
}

// For operations that must fail on an unknown handle. Withdraw, drop and acknowledge use
// findServer instead and do nothing then.
std::shared_ptr<ServerEntry> requireServer(uint64_t handle)
{
    auto entry = findServer(handle);
    if (!entry)
        throw std::runtime_error("unknown server handle");
    return entry;
}

std::string takenCount(size_t taken)
{
    WireWriter writer;
    writer.u32(static_cast<uint32_t>(taken));
    const auto &data = writer.data();
    return std::string(data.begin(), data.end());
}

std::string runSync(int32_t op, WireReader &reader)
{
    switch (static_cast<NativeOp>(op)) {
    case NativeOp::sendMessage: {
        const uint64_t handle = reader.u64();
        const uint64_t connection = reader.u64();
        // The braces matter: they fix left-to-right evaluation, so the tag is read before the
        // payload. Function arguments in parentheses would have no such order.
        const PipeMessage message {reader.u64(), reader.bytesView()};
        return takenCount(requireServer(handle)->server->send(connection, &message, 1));
    }
    case NativeOp::sendMessages: {
        const uint64_t handle = reader.u64();
        const uint64_t connection = reader.u64();
        const int32_t count = reader.i32();
        // A message takes at least 12 bytes, an 8-byte tag and a 4-byte length. With 30 bytes
        // left, 30 / 12 allows 2, and a count of 3 is refused before anything is reserved.
        // Dividing avoids the overflow that multiplying the count could bring.
        if (count < 0 || static_cast<size_t>(count) > reader.remaining() / 12)
            throw WireError("message count out of range");
        std::vector<PipeMessage> messages;
        messages.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i) {
            const uint64_t tag = reader.u64();
            messages.push_back({tag, reader.bytesView()});
        }
        return takenCount(requireServer(handle)->server->send(connection, messages.data(), messages.size()));
    }
    case NativeOp::withdrawMessages: {
        const uint64_t handle = reader.u64();
        const int32_t count = reader.i32();
        // The same check with 8 bytes a tag: 20 bytes left allow 2 tags.
        if (count < 0 || static_cast<size_t>(count) > reader.remaining() / 8)
            throw WireError("tag count out of range");
        std::vector<uint64_t> tags;
        tags.reserve(static_cast<size_t>(count));
        for (int32_t i = 0; i < count; ++i)
            tags.push_back(reader.u64());
        if (auto entry = findServer(handle))
            entry->server->withdraw(tags.data(), tags.size());
        return {};
    }
    case NativeOp::isClientConnected: {
        const uint64_t handle = reader.u64();
        const uint64_t connection = reader.u64();
        auto entry = findServer(handle);
        // One byte in either case, since an empty string would reach the caller as a null buffer.
        // An unknown handle counts as not connected.
        return std::string(1, entry && entry->server->isConnected(connection) ? '\1' : '\0');
    }
    case NativeOp::dropClient: {
        const uint64_t handle = reader.u64();
        const uint64_t connection = reader.u64();
        if (auto entry = findServer(handle))
            entry->server->dropClient(connection);
        return {};
    }
    case NativeOp::acknowledgeEvents: {
        const uint64_t handle = reader.u64();
        const uint64_t bytes = reader.u64();
        if (auto entry = findServer(handle))
            entry->server->acknowledge(static_cast<size_t>(bytes));
        return {};
    }
    default:
        throw std::runtime_error("unknown operation");
    }
}

// An empty result is no buffer at all.
uint8_t *copyOut(const char *data, size_t size, int32_t *length)
{
    *length = static_cast<int32_t>(size);
    if (size == 0)
        return nullptr;
    // Allocated with malloc to match the free in velnor_native_free, through which the caller has
    // to return it.
    auto *out = static_cast<uint8_t *>(std::malloc(size));
    std::memcpy(out, data, size);
    return out;
}

} // namespace

uint32_t velnor_native_build_value(void)
{
    return kNativeBuildValue;
}

void velnor_native_set_post(VelnorNativePostFn fn, void *context)
{
    // Function and context change under one lock, so a post cannot pair the new function with the
    // old context.
    std::lock_guard lock(g_postMutex);
    g_post = fn;
    g_postContext = context;
}

void velnor_native_call_async(int32_t op, int64_t port, const uint8_t *args, int32_t length)
{
    try {
        // A negative length is read as no arguments.
        WireReader reader(args, length > 0 ? static_cast<size_t>(length) : 0);
        runAsync(op, port, reader);
    } catch (const std::exception &error) {
        const std::string text = error.what();
        postTagged(port, PostTag::error, &text);
    }
}

// Returns 0 with the bare result, without the tag byte of the asynchronous answers. Otherwise the
// buffer holds the error text in wire form, and the caller frees it in the same way.
int32_t velnor_native_call_sync(int32_t op, const uint8_t *args, int32_t length, uint8_t **out, int32_t *outLength)
{
    try {
        WireReader reader(args, length > 0 ? static_cast<size_t>(length) : 0);
        const std::string result = runSync(op, reader);
        *out = copyOut(result.data(), result.size(), outLength);
        return 0;
    } catch (const PipeClientGone &error) {
        WireWriter writer;
        writer.text(error.what());
        *out = copyOut(reinterpret_cast<const char *>(writer.data().data()), writer.data().size(), outLength);
        // A code of its own lets the caller tell a departed client from other failures, which
        // return 1.
        return kSyncClientGone;
    } catch (const std::exception &error) {
        WireWriter writer;
        writer.text(error.what());
        *out = copyOut(reinterpret_cast<const char *>(writer.data().data()), writer.data().size(), outLength);
        return 1;
    }
}

void velnor_native_free(uint8_t *buffer)
{
    std::free(buffer);
}

void velnor_native_handle_retain(uint64_t handle)
{
    std::lock_guard lock(g_serversMutex);
    if (const auto it = g_servers.find(handle); it != g_servers.end())
        ++it->second->references;
}

void velnor_native_handle_release(uint64_t handle)
{
    bool last = false;
    {
        std::lock_guard lock(g_serversMutex);
        if (const auto it = g_servers.find(handle); it != g_servers.end())
            last = --it->second->references == 0;
    }
    // Called after the lock is released, because forgetServer takes the same mutex and would
    // deadlock inside it.
    if (last)
        forgetServer(handle);
}

void velnor_native_set_script_time_limit_ms(int32_t milliseconds)
{
    // Zero or less becomes 1 ms, so it does not mean "no limit".
    g_scriptLimitMs = milliseconds > 0 ? milliseconds : 1;
}
