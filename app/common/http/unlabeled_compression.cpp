/*
 * Recognises gzip and zlib data by its first two bytes and inflates it in memory.
 * decompressUnlabeled picks the format and inflateStream decodes chunk by chunk; an empty optional
 * means the data did not decode, and the caller then gets its input back. An exceeded limit, a
 * failed start or lack of memory is thrown instead.
 */
#include "common/http/unlabeled_compression.h"

#include <zlib.h>

#include <memory>

namespace {

enum class Format { gzip, zlib };

// Inflates one stream; none when the data is not a valid stream of the format.
std::optional<QByteArray> inflateStream(const QByteArray &bytes, Format format, qint64 limit)
{
    z_stream stream{};
    if (inflateInit2(&stream, format == Format::gzip ? 16 + MAX_WBITS : MAX_WBITS) != Z_OK)
        throw std::runtime_error("Cannot start inflating");
    const std::unique_ptr<z_stream, int (*)(z_stream *)> guard(&stream, inflateEnd);
    stream.next_in = reinterpret_cast<Bytef *>(const_cast<char *>(bytes.constData()));
    stream.avail_in = static_cast<uInt>(bytes.size());

    QByteArray output;
    constexpr qint64 chunk = 64 * 1024;
    for (;;) {
        const qint64 used = output.size();
        output.resize(used + chunk);
        stream.next_out = reinterpret_cast<Bytef *>(output.data() + used);
        stream.avail_out = static_cast<uInt>(chunk);
        const int result = inflate(&stream, Z_NO_FLUSH);
        output.resize(used + chunk - stream.avail_out);
        if (output.size() > limit)
            throw InflatedSizeLimitError(QStringLiteral("The downloaded data is larger than %1 MiB once unpacked")
                                             .arg(limit / mebibyte)
                                             .toStdString());
        if (result == Z_STREAM_END)
            return output;
        if (result == Z_MEM_ERROR)
            throw std::bad_alloc();
        if (result != Z_OK && !(result == Z_BUF_ERROR && stream.avail_out == 0))
            return std::nullopt; // bad data
        // Input is used up and zlib still had room to write, so no output is pending and the
        // stream's end never came. A full chunk goes round again, as zlib may hold more.
        if (stream.avail_in == 0 && stream.avail_out != 0)
            return std::nullopt; // truncated stream
    }
}

} // namespace

QByteArray decompressUnlabeled(const QByteArray &bytes, qint64 limit)
{
    if (bytes.size() < 2)
        return bytes;
    const auto first = static_cast<unsigned char>(bytes[0]);
    const auto second = static_cast<unsigned char>(bytes[1]);
    std::optional<QByteArray> inflated;
    // Text starting with "x " (78 20, or 30752 = 31 * 992) also passes the zlib test; inflating
    // then fails and the text comes back unchanged.
    if (first == 0x1F && second == 0x8B)
        inflated = inflateStream(bytes, Format::gzip, limit);
    else if (first == 0x78 && ((first << 8) | second) % 31 == 0)
        inflated = inflateStream(bytes, Format::zlib, limit);
    else
        return bytes;
    return inflated ? *inflated : bytes;
}
