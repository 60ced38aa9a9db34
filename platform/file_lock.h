#pragma once
// An exclusive, non-blocking lock on a file (the data-folder claim).

#include <filesystem>
#include <optional>

namespace platform {

// An exclusive, non-blocking lock on a file, held until the object is
// destroyed or released. The file is created (owner-only on POSIX) when missing.
class FileLock {
public:
    // The lock, or nothing when another holder has it. Throws platform::Error
    // for every other failure (folder missing, access denied).
    static std::optional<FileLock> tryAcquire(const std::filesystem::path &path);

    FileLock(FileLock &&other) noexcept;
    FileLock &operator=(FileLock &&other) noexcept;
    FileLock(const FileLock &) = delete;
    FileLock &operator=(const FileLock &) = delete;
    ~FileLock();

    void release() noexcept;
    bool held() const noexcept { return _handle != invalidHandle; }

private:
#ifdef _WIN32
    using Handle = void *;
    static inline Handle const invalidHandle = reinterpret_cast<Handle>(static_cast<intptr_t>(-1));
#else
    using Handle = int;
    static constexpr Handle invalidHandle = -1;
#endif
    explicit FileLock(Handle handle) : _handle(handle) {}
    Handle _handle = invalidHandle;
};

} // namespace platform
