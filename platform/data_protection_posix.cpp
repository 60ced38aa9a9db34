/*
 * Seals data with AES-256-GCM under one key that is loaded on the first protect or unprotect and
 * then kept in memory. protectData and unprotectData both get the key from loadKey, which creates
 * the key file when none exists and then reads it back. The configured path and the cached key are
 * shared by all threads and are touched only under keyMutex. looksLikeProtectedData checks length
 * and header alone, so it needs neither the key nor the lock.
 */
#include "platform/data_protection.h"

#include "platform/known_folders.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr std::string_view magic = "VDP1";
constexpr std::size_t keySize = 32;
constexpr std::size_t nonceSize = 12;
constexpr std::size_t tagSize = 16;

// Guards configuredKeyPath and cachedKey. Neither of them locks by itself, so the caller must hold
// this mutex.
std::mutex &keyMutex()
{
    static std::mutex mutex;
    return mutex;
}

std::filesystem::path &configuredKeyPath()
{
    static std::filesystem::path path;
    return path;
}

// Empty means that no key is loaded yet; a loaded key is always keySize bytes long.
std::string &cachedKey()
{
    static std::string key;
    return key;
}

std::filesystem::path keyPath()
{
    if (!configuredKeyPath().empty())
        return configuredKeyPath();
    return roamingAppDataDir() / "Velnor" / "data_protection.key";
}

class Fd {
public:
    explicit Fd(int fd) : _fd(fd) {}
    ~Fd()
    {
        if (_fd >= 0)
            ::close(_fd);
    }
    Fd(const Fd &) = delete;
    Fd &operator=(const Fd &) = delete;
    int get() const { return _fd; }

private:
    int _fd;
};

std::string readKeyFile(const std::filesystem::path &path)
{
    // O_NOFOLLOW makes the open fail when the key path itself is a symbolic link.
    Fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW));
    if (fd.get() < 0)
        throw lastError("read data protection key", path.string());
    // Room for one byte more than a key, so that a file that is too long shows: a 40-byte file
    // gives got = 33 and is refused, as is a short one.
    std::string key(keySize + 1, '\0');
    std::size_t got = 0;
    while (got < key.size()) {
        const ssize_t n = ::read(fd.get(), key.data() + got, key.size() - got);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            throw lastError("read data protection key", path.string());
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    if (got != keySize)
        throw Error("read data protection key", EINVAL, path.string() + ": not a key");
    key.resize(keySize);
    return key;
}

// Creates missing parents first, by recursion that ends at an existing folder or an empty path.
// EEXIST is accepted because another process may create the same folder between the check and
// mkdir.
void createFolders(const std::filesystem::path &folder)
{
    if (folder.empty() || std::filesystem::exists(folder))
        return;
    createFolders(folder.parent_path());
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST)
        throw lastError("create folder", folder.string());
}

// Writes a fresh key beside the key file and links it into place, so that a
// concurrent creator either wins or finds a complete key.
void createKeyFile(const std::filesystem::path &path)
{
    createFolders(path.parent_path());
    std::string key(keySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char *>(key.data()), static_cast<int>(keySize)) != 1)
        throw Error("create data protection key", EIO, "no random bytes");
    // The process id keeps concurrent creators from sharing a temporary file. The unlink clears a
    // leftover of the same name, which O_EXCL would otherwise refuse.
    const std::filesystem::path temporary = path.string() + "." + std::to_string(::getpid()) + ".new";
    ::unlink(temporary.c_str());
    {
        Fd fd(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
        if (fd.get() < 0)
            throw lastError("create data protection key", temporary.string());
        std::size_t written = 0;
        while (written < key.size()) {
            const ssize_t n = ::write(fd.get(), key.data() + written, key.size() - written);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                // Built before unlink, which can overwrite errno.
                const Error error = lastError("write data protection key", temporary.string());
                ::unlink(temporary.c_str());
                throw error;
            }
            written += static_cast<std::size_t>(n);
        }
        // The key must be on disk before it gets its final name; otherwise a crash could leave a
        // key file without its contents.
        if (::fsync(fd.get()) != 0) {
            const Error error = lastError("write data protection key", temporary.string());
            ::unlink(temporary.c_str());
            throw error;
        }
    }
    // Unlike rename, link never replaces an existing file. When another process was first, it
    // fails with EEXIST, which counts as success here, and that process's key stays.
    const int linked = ::link(temporary.c_str(), path.c_str());
    const int linkErrno = errno;
    ::unlink(temporary.c_str());
    if (linked != 0 && linkErrno != EEXIST) {
        errno = linkErrno;
        throw lastError("install data protection key", path.string());
    }
}

// Returns a copy of the key made under the lock, so a later path change cannot alter it while a
// caller uses it.
std::string loadKey()
{
    const std::lock_guard lock(keyMutex());
    if (!cachedKey().empty())
        return cachedKey();
    const std::filesystem::path path = keyPath();
    struct stat info {};
    // lstat sees a dangling symbolic link as present, so no key is created for it and readKeyFile
    // refuses it.
    if (::lstat(path.c_str(), &info) != 0) {
        if (errno != ENOENT)
            throw lastError("read data protection key", path.string());
        createKeyFile(path);
    }
    // Read back from the file even after creating it, because the key in place may be that of a
    // concurrent creator.
    cachedKey() = readKeyFile(path);
    return cachedKey();
}

struct CipherContextDeleter {
    void operator()(EVP_CIPHER_CTX *context) const { EVP_CIPHER_CTX_free(context); }
};
using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, CipherContextDeleter>;

[[noreturn]] void cryptoFailure(const char *operation)
{
    throw Error(operation, EIO, "cipher failure");
}

const unsigned char *bytes(std::string_view text)
{
    return reinterpret_cast<const unsigned char *>(text.data());
}

} // namespace

void setDataProtectionKeyPath(const std::filesystem::path &path)
{
    const std::lock_guard lock(keyMutex());
    configuredKeyPath() = path;
    // The cached key belongs to the old path; clearing it makes the next loadKey read from the new
    // one.
    cachedKey().clear();
}

std::string protectData(std::string_view data)
{
    const std::string key = loadKey();
    std::string out(magic);
    out.resize(magic.size() + nonceSize);
    // Points into out, so it must be used before out grows: the appends below may move the buffer.
    auto *nonce = reinterpret_cast<unsigned char *>(out.data() + magic.size());
    if (RAND_bytes(nonce, static_cast<int>(nonceSize)) != 1)
        cryptoFailure("protect data");
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), nonce) != 1)
        cryptoFailure("protect data");
    // GCM adds no padding, so the cipher text is as long as the data; the 16 spare bytes are cut
    // off by the resize below.
    std::string cipher(data.size() + 16, '\0');
    int length = 0;
    int total = 0;
    if (!data.empty()
        && EVP_EncryptUpdate(context.get(), reinterpret_cast<unsigned char *>(cipher.data()), &length, bytes(data),
                             static_cast<int>(data.size())) != 1)
        cryptoFailure("protect data");
    // Still 0 for empty data, where the update is skipped.
    total = length;
    if (EVP_EncryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(cipher.data()) + total, &length) != 1)
        cryptoFailure("protect data");
    total += length;
    cipher.resize(static_cast<std::size_t>(total));
    std::string tag(tagSize, '\0');
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
        cryptoFailure("protect data");
    out += cipher;
    out += tag;
    return out;
}

std::string unprotectData(std::string_view data)
{
    // The least length is 4 + 12 + 16 = 32 bytes, which is protected empty data. Checking it first
    // also keeps the subtractions below from wrapping around.
    if (data.size() < magic.size() + nonceSize + tagSize || data.substr(0, magic.size()) != magic)
        throw Error("unprotect data", EINVAL, "not protected data");
    // Creates a new key when the key file is gone; data protected under the lost key then fails
    // the tag check.
    const std::string key = loadKey();
    const std::string_view nonce = data.substr(magic.size(), nonceSize);
    // For 42 bytes of input the cipher text starts at offset 16 and is 42 - 4 - 12 - 16 = 10 bytes
    // long.
    const std::string_view cipher = data.substr(magic.size() + nonceSize, data.size() - magic.size() - nonceSize - tagSize);
    std::string tag(data.substr(data.size() - tagSize));
    CipherContext context(EVP_CIPHER_CTX_new());
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytes(key), bytes(nonce)) != 1)
        cryptoFailure("unprotect data");
    std::string plain(cipher.size() + 16, '\0');
    int length = 0;
    int total = 0;
    if (!cipher.empty()
        && EVP_DecryptUpdate(context.get(), reinterpret_cast<unsigned char *>(plain.data()), &length, bytes(cipher),
                             static_cast<int>(cipher.size())) != 1)
        cryptoFailure("unprotect data");
    total = length;
    // The expected tag must be set before the final step, which compares it.
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(tagSize), tag.data()) != 1)
        cryptoFailure("unprotect data");
    // Only this step authenticates the data. Until it succeeds the bytes in plain are unverified
    // and must not leave the function.
    if (EVP_DecryptFinal_ex(context.get(), reinterpret_cast<unsigned char *>(plain.data()) + total, &length) != 1)
        throw Error("unprotect data", EINVAL, "protected data was changed or belongs to another user");
    total += length;
    plain.resize(static_cast<std::size_t>(total));
    return plain;
}

bool looksLikeProtectedData(std::string_view data)
{
    return data.size() >= magic.size() + nonceSize + tagSize && data.substr(0, magic.size()) == magic;
}

} // namespace platform
