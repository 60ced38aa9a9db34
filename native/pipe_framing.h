#pragma once
// Framing of messages on the core pipe, shared by the app's pipe server and
// the core's side: each message is a 4-byte little-endian length followed by
// that many bytes. Messages larger than kMaxFrameSize are a protocol error.

#include <algorithm>
#include <cstddef>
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

// Frames that wait to be written to a client, front first, each with the tag
// of its message. A frame of which some bytes have gone out stays at the
// front until it is done; the others may be withdrawn by their tags.
class OutgoingFrames {
public:
    bool empty() const { return _frames.empty(); }
    // Bytes not yet written.
    size_t bytes() const { return _bytes; }

    // Whether a message of `size` payload bytes may wait behind `inFlight`
    // bytes already handed to the system and what waits here: always when
    // nothing waits, otherwise when the total stays within `limit` (0: no limit).
    bool admits(size_t size, size_t limit, size_t inFlight = 0) const
    {
        const size_t waiting = _bytes + inFlight;
        return waiting == 0 || limit == 0 || waiting + 4 + size <= limit;
    }

    void push(uint64_t tag, std::string_view payload)
    {
        Frame frame {tag, std::string(), false};
        frame.bytes.reserve(payload.size() + 4);
        appendFrame(frame.bytes, payload);
        _bytes += frame.bytes.size();
        _frames.push_back(std::move(frame));
    }

    // The unwritten rest of a frame that has begun to go out.
    void pushStarted(std::string_view rest)
    {
        if (rest.empty())
            return;
        _bytes += rest.size();
        _frames.push_back(Frame {0, std::string(rest), true});
    }

    // The same in front of what waits, which has not begun to go out.
    void pushFrontStarted(std::string_view rest)
    {
        if (rest.empty())
            return;
        _bytes += rest.size();
        _frames.push_front(Frame {0, std::string(rest), true});
    }

    void withdraw(const uint64_t *tags, size_t count)
    {
        for (auto it = _frames.begin(); it != _frames.end();) {
            const bool listed = it->tag != 0 && std::find(tags, tags + count, it->tag) != tags + count;
            if (listed && !it->started) {
                _bytes -= it->bytes.size();
                it = _frames.erase(it);
            } else {
                ++it;
            }
        }
    }

    // Calls `piece(data, size)` for the unwritten bytes, front first, for at
    // most `maxPieces` frames.
    template <typename Piece>
    void pieces(size_t maxPieces, Piece &&piece) const
    {
        size_t offset = _frontOffset;
        for (const Frame &frame : _frames) {
            if (maxPieces-- == 0)
                break;
            piece(frame.bytes.data() + offset, frame.bytes.size() - offset);
            offset = 0;
        }
    }

    // `n` more bytes from the front have been written.
    void written(size_t n)
    {
        _bytes -= n;
        while (n > 0) {
            Frame &front = _frames.front();
            const size_t left = front.bytes.size() - _frontOffset;
            if (n < left) {
                _frontOffset += n;
                front.started = true;
                return;
            }
            n -= left;
            _frontOffset = 0;
            _frames.pop_front();
        }
    }

    // Whole frames from the front, as many as fit in `maxBytes` but at least
    // one, in one buffer; they no longer wait here.
    std::string takeFront(size_t maxBytes)
    {
        std::string out;
        while (!_frames.empty()) {
            const size_t size = _frames.front().bytes.size() - _frontOffset;
            if (!out.empty() && out.size() + size > maxBytes)
                break;
            out.append(_frames.front().bytes, _frontOffset);
            written(size);
        }
        return out;
    }

    void clear()
    {
        _frames.clear();
        _frontOffset = 0;
        _bytes = 0;
    }

private:
    struct Frame {
        uint64_t tag;
        std::string bytes; // length header and payload
        bool started;
    };
    std::deque<Frame> _frames;
    size_t _frontOffset = 0;
    size_t _bytes = 0;
};

} // namespace velnor::native
