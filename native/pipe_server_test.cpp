// The pipe server and the client end on their own, without the app: built for
// this platform and for Windows, where it runs the named-pipe server.
#include "native/pipe_client.h"
#include "native/pipe_framing.h"
#include "native/pipe_path.h"
#include "native/pipe_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <condition_variable>
#include <mutex>
#include <random>
#include <thread>
#include <atomic>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

using namespace velnor::native;
using namespace std::chrono_literals;

namespace {

std::string newPipeName()
{
    std::random_device random;
    std::string name = std::string(kPipePrefix) + "VelnorCore_";
    for (int i = 0; i < 32; ++i)
        name += "0123456789abcdef"[random() % 16];
    return name;
}

uint32_t ownProcessId()
{
#ifdef _WIN32
    return GetCurrentProcessId();
#else
    return static_cast<uint32_t>(::getpid());
#endif
}

// Collects the events that the server's I/O thread hands over.
class Events {
public:
    PipeServer::Sink sink()
    {
        return [this](PipeServerEvent event) {
            std::lock_guard lock(_mutex);
            _events.push_back(std::move(event));
            _changed.notify_all();
        };
    }

    // The first `count` events, once they are there (fewer after `limit`).
    std::vector<PipeServerEvent> waitFor(size_t count, std::chrono::milliseconds limit = 10s)
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, limit, [&] { return _events.size() >= count; });
        return _events;
    }

private:
    std::mutex _mutex;
    std::condition_variable _changed;
    std::vector<PipeServerEvent> _events;
};

std::string payloadOf(const PipeServerEvent &event)
{
    return event.data.substr(event.dataOffset);
}

std::vector<std::string> readFrames(PipeClient &client, size_t count)
{
    FrameDecoder decoder;
    std::vector<std::string> frames;
    std::vector<char> buffer(65536);
    while (frames.size() < count) {
        const size_t n = client.readSome(buffer.data(), buffer.size());
        if (n == 0 || !decoder.feed(buffer.data(), n))
            break;
        while (auto frame = decoder.next())
            frames.push_back(std::move(*frame));
    }
    return frames;
}

TEST(PipeServer, CarriesFramesBothWaysInOrder)
{
    const std::string name = newPipeName();
    auto server = PipeServer::bind(name);
    Events events;
    server->setSink(events.sink());
    EXPECT_THROW(PipeServer::bind(name), std::runtime_error) << "one server per pipe name";
    EXPECT_THROW(server->send(1, "nobody"), PipeClientGone) << "no client is connected";

    auto client = std::make_unique<PipeClient>();
    client->connect(name);
    client->write(encodeFrame("hello") + encodeFrame(""));
    auto seen = events.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, PipeServerEvent::Kind::connected);
    EXPECT_EQ(seen[0].processId, ownProcessId());
    EXPECT_EQ(seen[0].connection, 1u);
    EXPECT_EQ(seen[1].kind, PipeServerEvent::Kind::message);
    EXPECT_EQ(seen[1].connection, 1u);
    EXPECT_EQ(seen[1].dataOffset, kMessageReportRoom) << "room for the report in front of the payload";
    EXPECT_EQ(payloadOf(seen[1]), "hello");
    EXPECT_EQ(payloadOf(seen[2]), "");

    // More than the pipe takes at once: part of it waits, and what is sent
    // while it waits goes out after it.
    std::vector<std::string> messages;
    for (int i = 0; i < 600; ++i)
        messages.emplace_back((i * 37) % 5000, static_cast<char>('a' + i % 26));
    std::vector<PipeMessage> batch;
    for (const std::string &message : messages)
        batch.push_back({0, message});
    EXPECT_EQ(server->send(1, batch.data(), batch.size()), batch.size());
    EXPECT_EQ(server->send(1, "last"), 1u);
    const auto frames = readFrames(*client, 601);
    ASSERT_EQ(frames.size(), 601u);
    for (size_t i = 0; i < messages.size(); ++i)
        ASSERT_EQ(frames[i], messages[i]) << "message " << i;
    EXPECT_EQ(frames[600], "last");

    client.reset();
    seen = events.waitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].kind, PipeServerEvent::Kind::disconnected);
    EXPECT_EQ(seen[3].connection, 1u);
    server->stop();
}

// Each client has its own number; what names a client that has gone (a send,
// a drop) never reaches the one that took its place.
TEST(PipeServer, SendsAndDropsNameTheirClient)
{
    const std::string name = newPipeName();
    auto server = PipeServer::bind(name);
    Events events;
    server->setSink(events.sink());
    PipeClient first;
    first.connect(name);
    ASSERT_EQ(events.waitFor(1).size(), 1u);
    EXPECT_TRUE(server->isConnected(1));
    server->dropClient(2); // no such client: nothing happens
    server->dropClient(1);
    char byte;
    EXPECT_EQ(first.readSome(&byte, 1), 0u);
    auto seen = events.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, PipeServerEvent::Kind::disconnected);
    EXPECT_EQ(seen[1].connection, 1u);

    PipeClient second;
    second.connect(name);
    seen = events.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[2].connection, 2u);
    EXPECT_FALSE(server->isConnected(1));
    EXPECT_TRUE(server->isConnected(2));
    EXPECT_THROW(server->send(1, "meant for the first"), PipeClientGone);
    server->dropClient(1);
    EXPECT_EQ(server->send(2, "again"), 1u);
    EXPECT_EQ(readFrames(second, 1), std::vector<std::string> {"again"});
    EXPECT_EQ(events.waitFor(4, 200ms).size(), 3u) << "the second client stays";
    server->stop();
}

// The server reads no more from its client while the receiver of its events
// has too much unacknowledged: the client's writes then wait in the system.
TEST(PipeServer, StopsReadingWhileReportsAreNotAcknowledged)
{
    const std::string name = newPipeName();
    PipeServerLimits limits;
    limits.unacknowledged = 256 * 1024;
    auto server = PipeServer::bind(name, limits);
    std::mutex mutex;
    std::condition_variable changed;
    size_t reported = 0; // payload bytes
    size_t weight = 0;   // as the server counts them
    bool acknowledging = false;
    server->setSink([&](PipeServerEvent event) {
        if (event.kind != PipeServerEvent::Kind::message)
            return;
        const size_t payload = event.data.size() - event.dataOffset;
        std::lock_guard lock(mutex);
        reported += payload;
        weight += ReportCredit::weightOf(payload);
        if (acknowledging)
            server->acknowledge(ReportCredit::weightOf(payload));
        changed.notify_all();
    });

    const std::string chunk(16 * 1024, 'f');
    constexpr size_t kFrames = 512; // 8 MiB
    std::atomic<bool> written {false};
    PipeClient client;
    client.connect(name);
    std::thread writer([&] {
        for (size_t i = 0; i < kFrames; ++i)
            client.write(encodeFrame(chunk));
        written = true;
    });
    std::this_thread::sleep_for(500ms);
    {
        std::lock_guard lock(mutex);
        EXPECT_GE(weight, limits.unacknowledged);
        // At most one read past the limit.
        EXPECT_LE(weight, limits.unacknowledged + 2 * (64 * 1024 + ReportCredit::weightOf(chunk.size())));
        EXPECT_FALSE(written) << "the client's writes wait";
        acknowledging = true;
        server->acknowledge(weight);
    }
    {
        std::unique_lock lock(mutex);
        EXPECT_TRUE(changed.wait_for(lock, 20s, [&] { return reported == kFrames * chunk.size(); }));
    }
    writer.join();
    server->stop();
}

// What waits for a client that does not read is capped: beyond the limit a
// send takes nothing, and messages withdrawn before they began to go out
// never reach the client, while those that had begun arrive whole.
TEST(PipeServer, QueueForAClientThatDoesNotReadIsCappedAndWithdrawable)
{
    const std::string name = newPipeName();
    PipeServerLimits limits;
    limits.queued = 4 * 1024 * 1024;
    auto server = PipeServer::bind(name, limits);
    Events events;
    server->setSink(events.sink());
    PipeClient client;
    client.connect(name);
    ASSERT_EQ(events.waitFor(1).size(), 1u);

    std::vector<std::string> payloads;
    std::vector<PipeMessage> batch;
    for (int i = 0; i < 20; ++i)
        payloads.emplace_back(1024 * 1024, static_cast<char>('a' + i));
    for (size_t i = 0; i < payloads.size(); ++i)
        batch.push_back({i + 1, payloads[i]});
    const size_t taken = server->send(1, batch.data(), batch.size());
    EXPECT_GE(taken, 2u);
    EXPECT_LT(taken, 20u);
    const std::string extra(1024 * 1024, 'x');
    const PipeMessage more {99, extra};
    EXPECT_EQ(server->send(1, &more, 1), 0u) << "the queue is full";

    std::vector<uint64_t> tags;
    for (size_t i = 1; i <= 20; ++i)
        tags.push_back(i);
    server->withdraw(tags.data(), tags.size());
    EXPECT_EQ(server->send(1, "last"), 1u) << "the withdrawn messages left room";

    const auto frames = readFrames(client, 2);
    ASSERT_EQ(frames.size(), 2u);
    EXPECT_EQ(frames[0], payloads[0]) << "the message that had begun to go out arrives whole";
    EXPECT_EQ(frames[1], "last");
    server->stop();
}

} // namespace
