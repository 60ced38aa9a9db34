#pragma once
// Framing of messages on the core pipe, shared by the app's pipe server and
// the core's side: each message is a 4-byte little-endian length followed by
// that many bytes. Messages larger than kMaxFrameSize are a protocol error.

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
class FrameDecoder {
public:
    // Adds received bytes; returns false when the stream announced a message
    // larger than kMaxFrameSize.
    bool feed(const char *data, size_t length)
    {
        if (_failed)
            return false;
        _buffer.append(data, length);
        for (;;) {
            if (_buffer.size() - _offset < 4)
                break;
            const auto *h = reinterpret_cast<const unsigned char *>(_buffer.data() + _offset);
            const uint32_t n = static_cast<uint32_t>(h[0]) | (static_cast<uint32_t>(h[1]) << 8)
                               | (static_cast<uint32_t>(h[2]) << 16) | (static_cast<uint32_t>(h[3]) << 24);
            if (n > kMaxFrameSize) {
                _failed = true;
                return false;
            }
            if (_buffer.size() - _offset - 4 < n)
                break;
            _ready.emplace_back(_buffer, _offset + 4, n);
            _offset += 4 + n;
        }
        if (_offset > 0 && (_offset == _buffer.size() || _offset > (1u << 20))) {
            _buffer.erase(0, _offset);
            _offset = 0;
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
    std::string _buffer;
    size_t _offset = 0;
    std::deque<std::string> _ready;
    bool _failed = false;
};

} // namespace velnor::native
