#pragma once
// Streaming SHA-256 and its hexadecimal text.

#include <array>
#include <cstddef>
#include <memory>
#include <string>

namespace platform {

// Streaming SHA-256 (BCrypt on Windows, OpenSSL libcrypto elsewhere).
// Failures of the crypto library throw platform::Error.
class Sha256 {
public:
    using Digest = std::array<unsigned char, 32>;

    Sha256();
    ~Sha256();
    Sha256(const Sha256 &) = delete;
    Sha256 &operator=(const Sha256 &) = delete;

    void update(const void *data, std::size_t size);
    // Ends the hash; the object takes no more input afterwards.
    Digest finish();

private:
    struct State;
    std::unique_ptr<State> _state;
};

// Lowercase hexadecimal text of a digest (64 digits for SHA-256).
std::string toLowerHex(const Sha256::Digest &digest);

} // namespace platform
