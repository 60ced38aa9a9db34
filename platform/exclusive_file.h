#pragma once
// Files created new for the current user alone, never through something that
// already exists at the path.

#include <cstdint>
#include <filesystem>
#include <string_view>

namespace platform {

// A file created new for writing, readable and writable by the current user
// only (mode 0600). On Windows a protected DACL grants the current user full
// access and LocalSystem read access: the core that the helper service starts
// runs as LocalSystem and reads the app's files by path, and root needs no
// such entry on POSIX. Other accounts get nothing; a rename over a target
// keeps these rules. Creation fails when anything already exists at the
// path, a symbolic link included, so a prepared file or link is never
// written through.
class ExclusiveFile {
public:
    // Throws platform::Error (also when the path exists).
    static ExclusiveFile create(const std::filesystem::path &path);

    ExclusiveFile(ExclusiveFile &&other) noexcept;
    ExclusiveFile &operator=(ExclusiveFile &&other) noexcept;
    ExclusiveFile(const ExclusiveFile &) = delete;
    ExclusiveFile &operator=(const ExclusiveFile &) = delete;
    ~ExclusiveFile(); // closes, ignoring failures

    // Writes all bytes; throws platform::Error.
    void write(std::string_view bytes);
    // Flushes the content to the disk; throws platform::Error.
    void flushToDisk();
    // Closes the file; throws platform::Error when closing fails.
    void close();

private:
#ifdef _WIN32
    using Handle = void *;
    static inline const Handle invalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));
#else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
#endif
    ExclusiveFile(Handle handle, std::filesystem::path path) : _handle(handle), _path(std::move(path)) {}

    Handle _handle = invalidHandle;
    std::filesystem::path _path;
};

} // namespace platform
