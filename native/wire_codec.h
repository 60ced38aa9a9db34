#pragma once
// Call encoding between the app and the native library: every argument list,
// result and error text travels as one byte buffer. Integers are
// little-endian; a byte array is a signed 32-bit length and the bytes; a text
// is a byte array of UTF-8; an optional value is one presence byte and then
// the value. Header-only: both sides of the boundary include it.

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velnor::native {

// Operation numbers of the library's call table.
enum class NativeOp : int32_t {
    bindServer = 1,
    closeServer = 2,
    serverEvents = 3,
    sendMessage = 4,       // handle, connection, tag, message; gives how many were taken (u32)
    dropClient = 5,        // handle, connection
    sendMessages = 6,      // handle, connection, count, (tag, message) each, written together; as sendMessage
    withdrawMessages = 7,  // handle, count, tags
    isClientConnected = 8, // handle, connection; gives a flag (u8)
    acknowledgeEvents = 9, // handle, reported message bytes dealt with (u64)
    evaluateScript = 17,
    initialize = 22,
};

// Kinds of pipe-server events, by wire index.
enum class IpcEventKindWire : int32_t { connected = 0, message = 1, disconnected = 2, failed = 3 };

// First byte of every buffer that the library posts back to the app.
enum class PostTag : uint8_t {
    ok = 0,          // asynchronous call completed; the result follows
    error = 1,       // asynchronous call failed; an error text follows (may be empty)
    streamItem = 2,  // one event of an opened stream follows
    streamError = 3, // the stream reported an error text
    streamDone = 4,  // the stream ended
};

// Status of a synchronous call besides 0 (success) and 1 (an error text):
// the connection that a send named is not the connected client (an error
// text follows).
inline constexpr int32_t kSyncClientGone = 2;

// Free room that the pipe server may leave in front of each message's
// payload, so that the report of the message can be written around it
// without a copy: the report's tag, kind, connection, absent process id and
// byte-array length.
inline constexpr size_t kMessageReportRoom = 1 + 4 + 8 + 1 + 4;

// What one reported message counts against the pipe server's limit of
// unacknowledged reports besides its payload, so that a flood of empty
// messages is bounded too. The app acknowledges what it has dealt with in
// the same measure.
inline constexpr size_t kReportOverhead = 64;

// Value reported by the library so the app can check that both were built together.
inline constexpr uint32_t kNativeBuildValue = 0x56'4E'00'02u;

class WireError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

inline bool isValidUtf8(std::string_view text)
{
    const auto *s = reinterpret_cast<const unsigned char *>(text.data());
    const size_t n = text.size();
    size_t i = 0;
    while (i < n) {
        const unsigned char c = s[i];
        if (c < 0x80) {
            ++i;
            continue;
        }
        size_t extra;
        uint32_t cp;
        if ((c & 0xE0) == 0xC0) {
            extra = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3;
            cp = c & 0x07;
        } else {
            return false;
        }
        for (size_t k = 1; k <= extra; ++k) {
            if (i + k >= n || (s[i + k] & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if ((extra == 1 && cp < 0x80) || (extra == 2 && cp < 0x800) || (extra == 3 && cp < 0x10000) || cp > 0x10FFFF
            || (cp >= 0xD800 && cp <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

class WireWriter {
public:
    WireWriter &u8(uint8_t v)
    {
        _bytes.push_back(v);
        return *this;
    }
    WireWriter &i32(int32_t v) { return little(static_cast<uint32_t>(v), 4); }
    WireWriter &u32(uint32_t v) { return little(v, 4); }
    WireWriter &u64(uint64_t v) { return little(v, 8); }
    WireWriter &bytes(const void *data, size_t length)
    {
        if (length > static_cast<size_t>(INT32_MAX))
            throw WireError("byte array too long");
        i32(static_cast<int32_t>(length));
        const auto *p = static_cast<const uint8_t *>(data);
        _bytes.insert(_bytes.end(), p, p + length);
        return *this;
    }
    WireWriter &text(std::string_view value) { return bytes(value.data(), value.size()); }
    WireWriter &optionalU32(std::optional<uint32_t> v)
    {
        u8(v ? 1 : 0);
        if (v)
            u32(*v);
        return *this;
    }
    WireWriter &optionalText(const std::optional<std::string> &v)
    {
        u8(v ? 1 : 0);
        if (v)
            text(*v);
        return *this;
    }
    const std::vector<uint8_t> &data() const { return _bytes; }
    std::vector<uint8_t> take() { return std::move(_bytes); }

private:
    WireWriter &little(uint64_t v, int width)
    {
        for (int i = 0; i < width; ++i)
            _bytes.push_back(static_cast<uint8_t>(v >> (8 * i)));
        return *this;
    }
    std::vector<uint8_t> _bytes;
};

class WireReader {
public:
    WireReader(const void *data, size_t length) : _p(static_cast<const uint8_t *>(data)), _n(length) {}

    uint8_t u8() { return static_cast<uint8_t>(little(1)); }
    int32_t i32() { return static_cast<int32_t>(static_cast<uint32_t>(little(4))); }
    uint32_t u32() { return static_cast<uint32_t>(little(4)); }
    uint64_t u64() { return little(8); }
    std::string bytes() { return std::string(bytesView()); }
    // The next byte array in place: valid as long as the read buffer is.
    std::string_view bytesView()
    {
        const int32_t length = i32();
        if (length < 0 || static_cast<size_t>(length) > _n - _pos)
            throw WireError("byte array length out of range");
        const std::string_view out(reinterpret_cast<const char *>(_p + _pos), static_cast<size_t>(length));
        _pos += static_cast<size_t>(length);
        return out;
    }
    std::string text()
    {
        std::string out = bytes();
        if (!isValidUtf8(out))
            throw WireError("text is not valid UTF-8");
        return out;
    }
    std::optional<uint32_t> optionalU32()
    {
        if (u8() == 0)
            return std::nullopt;
        return u32();
    }
    std::optional<std::string> optionalText()
    {
        if (u8() == 0)
            return std::nullopt;
        return text();
    }
    bool atEnd() const { return _pos == _n; }
    size_t remaining() const { return _n - _pos; }

private:
    uint64_t little(int width)
    {
        if (_n - _pos < static_cast<size_t>(width))
            throw WireError("buffer too short");
        uint64_t v = 0;
        for (int i = 0; i < width; ++i)
            v |= static_cast<uint64_t>(_p[_pos + i]) << (8 * i);
        _pos += static_cast<size_t>(width);
        return v;
    }
    const uint8_t *_p;
    size_t _n;
    size_t _pos = 0;
};

} // namespace velnor::native
