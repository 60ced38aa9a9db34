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

    // The first `count` events, once they are there (fewer after 10 seconds).
    std::vector<PipeServerEvent> waitFor(size_t count)
    {
        std::unique_lock lock(_mutex);
        _changed.wait_for(lock, 10s, [&] { return _events.size() >= count; });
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
    EXPECT_THROW(server->send("nobody"), std::runtime_error) << "no client is connected";

    auto client = std::make_unique<PipeClient>();
    client->connect(name);
    client->write(encodeFrame("hello") + encodeFrame(""));
    auto seen = events.waitFor(3);
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].kind, PipeServerEvent::Kind::connected);
    EXPECT_EQ(seen[0].processId, ownProcessId());
    EXPECT_EQ(seen[1].kind, PipeServerEvent::Kind::message);
    EXPECT_EQ(seen[1].dataOffset, kMessageReportRoom) << "room for the report in front of the payload";
    EXPECT_EQ(payloadOf(seen[1]), "hello");
    EXPECT_EQ(payloadOf(seen[2]), "");

    // More than the pipe takes at once: part of it waits, and what is sent
    // while it waits goes out after it.
    std::vector<std::string> messages;
    for (int i = 0; i < 600; ++i)
        messages.emplace_back((i * 37) % 5000, static_cast<char>('a' + i % 26));
    std::vector<std::string_view> views(messages.begin(), messages.end());
    server->send(views.data(), views.size());
    server->send("last");
    const auto frames = readFrames(*client, 601);
    ASSERT_EQ(frames.size(), 601u);
    for (size_t i = 0; i < messages.size(); ++i)
        ASSERT_EQ(frames[i], messages[i]) << "message " << i;
    EXPECT_EQ(frames[600], "last");

    client.reset();
    seen = events.waitFor(4);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[3].kind, PipeServerEvent::Kind::disconnected);
    server->stop();
}

TEST(PipeServer, DroppedClientIsDisconnectedAndTheNextOneIsServed)
{
    const std::string name = newPipeName();
    auto server = PipeServer::bind(name);
    Events events;
    server->setSink(events.sink());
    PipeClient first;
    first.connect(name);
    ASSERT_EQ(events.waitFor(1).size(), 1u);
    server->dropClient();
    char byte;
    EXPECT_EQ(first.readSome(&byte, 1), 0u);
    const auto seen = events.waitFor(2);
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].kind, PipeServerEvent::Kind::disconnected);

    PipeClient second;
    second.connect(name);
    ASSERT_EQ(events.waitFor(3).size(), 3u);
    server->send("again");
    EXPECT_EQ(readFrames(second, 1), std::vector<std::string> {"again"});
    server->stop();
}

} // namespace
