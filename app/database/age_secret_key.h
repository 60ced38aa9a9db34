#pragma once
// The age secret key column of `profiles`: the key never stands in the clear
// in the file. It is stored as the Base64 text of the key protected for the
// current user (Windows data protection; elsewhere our own per-user key).

#include <cstdint>
#include <optional>
#include <string>

namespace AgeSecretKeyColumn {

// What a stored text gives: the key, and, when the text is protected data
// that cannot be unprotected here, that text as it was stored.
struct Stored {
    std::string key;
    std::optional<std::string> unreadable;
};

// The stored text for a key: NULL for the empty key, else the protected key
// in Base64. Throws when the key cannot be protected (it is never written in
// the clear instead). An empty key with a kept unreadable text gives that
// text unchanged, so writing such a profile back does not destroy the only
// copy of its key; a key that is set replaces it.
std::optional<std::string> toSql(const std::string &key, const std::optional<std::string> &unreadable = std::nullopt);

// The key of a stored text: NULL gives the empty key; a text that is not
// Base64, or whose bytes are not protected data, is a key written in the
// clear and is taken as it is (the next write stores it protected). Protected
// data that this user cannot unprotect (another user or machine, a lost key)
// is unavailable: it reads as the empty key with the stored text kept in
// `unreadable`, is logged without its content, and is never taken for the
// key itself.
Stored fromSql(const std::optional<std::string> &stored, std::int64_t profileId);

} // namespace AgeSecretKeyColumn
