/*
 * Hashes through a BCrypt hash object: the constructor opens the algorithm provider, asks how much
 * memory the object needs and creates the hash in a buffer of that size. update and finish then
 * work on that hash. When a step of the constructor throws, State releases what was opened up to
 * then.
 */
#include "platform/sha256.h"
#include "platform/error.h"

#include <windows.h>
#include <bcrypt.h>

#include <vector>

namespace platform {

namespace {
// BCrypt returns its status directly instead of setting the last error. The text shows it
// unsigned: 0xC000000D reads 3221225485, while the Error's code is the negative int.
Error bcryptError(const char *operation, NTSTATUS status)
{
    return Error(operation, static_cast<int>(status), "BCrypt status " + std::to_string(static_cast<unsigned long>(status)));
}
} // namespace

struct Sha256::State {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE hash = nullptr;
    // Working memory of the hash, which must outlive it; the destructor body destroys the hash
    // before this member goes, and the vector must not be resized while the hash exists.
    std::vector<unsigned char> object;
    ~State()
    {
        // The hash goes before the provider it was created from.
        if (hash)
            BCryptDestroyHash(hash);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

Sha256::Sha256() : _state(std::make_unique<State>())
{
    NTSTATUS status = BCryptOpenAlgorithmProvider(&_state->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0);
    if (!BCRYPT_SUCCESS(status))
        throw bcryptError("open SHA-256 provider", status);
    DWORD objectSize = 0;
    ULONG written = 0;
    status = BCryptGetProperty(_state->algorithm, BCRYPT_OBJECT_LENGTH, reinterpret_cast<PUCHAR>(&objectSize),
                               sizeof objectSize, &written, 0);
    if (!BCRYPT_SUCCESS(status))
        throw bcryptError("size SHA-256 object", status);
    _state->object.resize(objectSize);
    status = BCryptCreateHash(_state->algorithm, &_state->hash, _state->object.data(), objectSize, nullptr, 0, 0);
    if (!BCRYPT_SUCCESS(status))
        throw bcryptError("create SHA-256 hash", status);
}

Sha256::~Sha256() = default;

void Sha256::update(const void *data, std::size_t size)
{
    const auto *bytes = static_cast<const unsigned char *>(data);
    while (size > 0) {
        // BCryptHashData takes a 32-bit length, so input goes in pieces of up to 1 GiB: 2.5 GiB
        // takes three calls, of 1, 1 and 0.5 GiB.
        const ULONG chunk = size > 0x40000000u ? 0x40000000u : static_cast<ULONG>(size);
        // The parameter is not const, but the call only reads the input, so casting const away
        // changes nothing.
        const NTSTATUS status = BCryptHashData(_state->hash, const_cast<PUCHAR>(bytes), chunk, 0);
        if (!BCRYPT_SUCCESS(status))
            throw bcryptError("hash data", status);
        bytes += chunk;
        size -= chunk;
    }
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    const NTSTATUS status = BCryptFinishHash(_state->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
    if (!BCRYPT_SUCCESS(status))
        throw bcryptError("finish SHA-256", status);
    return digest;
}

} // namespace platform
