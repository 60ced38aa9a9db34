#pragma once
// Framing of messages on the core pipe, shared by the app's pipe server and
// the core's side: each message is a 4-byte little-endian length followed by
// that many bytes. Messages larger than kMaxFrameSize are a protocol error.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

namespace velnor::native {

inline constexpr uint32_t kMaxFrameSize = 256u * 1024u * 1024u;

inline void appendFrame(std::string &out, std::string_view payload)
{
    const auto n = static_cast<uint32_t>(payload.size());
    const char header[4] = {static_cast<char>(n & 0xFF), static_cast<char>((n >> 8) & 0xFF),
                            static_cast<char>((n >> 16) & 0xFF), static_cast<char>((n >> 24) & 0xFF)};
    out.append(header, 4);
    out.append(payload);
}

inline std::string encodeFrame(std::string_view payload)
{
    std::string out;
    out.reserve(payload.size() + 4);
    appendFrame(out, payload);
    return out;
}

// Splits a byte stream into messages. After a protocol error it stays failed.
// Each message is collected in its own buffer, sized once from its header, so
// that a large message is neither regrown nor copied again on its way out.
// With `room`, every message buffer starts with that many bytes of free room
// (for a header that the owner writes in front of the payload) and keeps one
// spare byte of capacity after it.
class FrameDecoder {
public:
    explicit FrameDecoder(size_t room = 0) : _room(room) {}

    // Adds received bytes; returns false when the stream announced a message
    // larger than kMaxFrameSize.
    bool feed(const char *data, size_t length)
    {
        if (_failed)
            return false;
        while (length > 0) {
            if (!_inMessage) {
                const size_t take = std::min<size_t>(4 - _headerFill, length);
                std::memcpy(_header + _headerFill, data, take);
                _headerFill += take;
                data += take;
                length -= take;
                if (_headerFill < 4)
                    break;
                _headerFill = 0;
                const auto *h = reinterpret_cast<const unsigned char *>(_header);
                const uint32_t n = static_cast<uint32_t>(h[0]) | (static_cast<uint32_t>(h[1]) << 8)
                                   | (static_cast<uint32_t>(h[2]) << 16) | (static_cast<uint32_t>(h[3]) << 24);
                if (n > kMaxFrameSize) {
                    _failed = true;
                    return false;
                }
                _need = n;
                _message = std::string();
                // Sized from the header, but only up to a bound until the bytes arrive.
                _message.reserve(_room + std::min<size_t>(n, kReserveLimit) + 1);
                _message.resize(_room);
                _inMessage = true;
            }
            const size_t take = std::min(_need - (_message.size() - _room), length);
            _message.append(data, take);
            data += take;
            length -= take;
            if (_message.size() - _room == _need) {
                _ready.push_back(std::move(_message));
                _message = std::string();
                _inMessage = false;
            }
        }
        return true;
    }

    std::optional<std::string> next()
    {
        if (_ready.empty())
            return std::nullopt;
        std::string out = std::move(_ready.front());
        _ready.pop_front();
        return out;
    }

    bool failed() const { return _failed; }

private:
    static constexpr size_t kReserveLimit = 64u * 1024u * 1024u;

    size_t _room;
    char _header[4] = {};
    size_t _headerFill = 0;
    bool _inMessage = false;
    size_t _need = 0;
    std::string _message;
    std::deque<std::string> _ready;
    bool _failed = false;
};

} // namespace velnor::native
