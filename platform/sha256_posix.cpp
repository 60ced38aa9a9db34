/*
 * Hashes through an OpenSSL digest context held in State: the constructor creates and starts it,
 * update feeds it, and finish takes the digest out.
 */
#include "platform/sha256.h"
#include "platform/error.h"

#include <openssl/evp.h>

namespace platform {

struct Sha256::State {
    EVP_MD_CTX *context = nullptr;
    // EVP_MD_CTX_free accepts null, so this also works when the context was never allocated.
    ~State() { EVP_MD_CTX_free(context); }
};

Sha256::Sha256() : _state(std::make_unique<State>())
{
    _state->context = EVP_MD_CTX_new();
    // A throw here skips ~Sha256, but the finished _state member is still destroyed and frees the
    // context.
    if (!_state->context || EVP_DigestInit_ex(_state->context, EVP_sha256(), nullptr) != 1)
        throw Error("start SHA-256", 0, "OpenSSL could not set up the digest");
}

// Defined where State is complete, which unique_ptr needs to delete it.
Sha256::~Sha256() = default;

void Sha256::update(const void *data, std::size_t size)
{
    // Empty input does not reach OpenSSL, so data may be null when size is 0.
    if (size > 0 && EVP_DigestUpdate(_state->context, data, size) != 1)
        throw Error("hash data", 0, "OpenSSL digest update failed");
}

Sha256::Digest Sha256::finish()
{
    Digest digest{};
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(_state->context, digest.data(), &length) != 1 || length != digest.size())
        throw Error("finish SHA-256", 0, "OpenSSL digest final failed");
    return digest;
}

} // namespace platform
