#pragma once
// A file opened for reading that, on Windows, nobody may change while it is open.

#include <cstddef>
#include <cstdint>
#include <filesystem>

namespace platform {

// A file opened for reading. On Windows other openers may only read it while it
// is open (no writing, renaming or deleting), so what was read is what stays.
class ReadOnlyFile {
public:
#ifdef _WIN32
    using Handle = void *;
#else
    using Handle = int;
#endif

    // Throws platform::Error when the file cannot be opened.
    static ReadOnlyFile open(const std::filesystem::path &path);

    ReadOnlyFile(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile &operator=(ReadOnlyFile &&other) noexcept;
    ReadOnlyFile(const ReadOnlyFile &) = delete;
    ReadOnlyFile &operator=(const ReadOnlyFile &) = delete;
    ~ReadOnlyFile();

    // Reads up to `size` bytes; 0 at the end of the file. Throws platform::Error.
    std::size_t read(void *buffer, std::size_t size);
    Handle handle() const noexcept { return _handle; }
    void close() noexcept;

private:
    explicit ReadOnlyFile(Handle handle) : _handle(handle) {}
    Handle _handle;
};

} // namespace platform
