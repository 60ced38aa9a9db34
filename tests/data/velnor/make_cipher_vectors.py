#!/usr/bin/env python3
"""Known-answer vectors of the remote configuration's cipher.

Made with Python's own hmac, hashlib and base64 modules, independently of the
app's code (Qt) and of the stand-in backend's (OpenSSL), from the format alone:

    keystream key = HMAC-SHA256(key, encryption label)
    tag key       = HMAC-SHA256(key, authentication label)
    block i       = HMAC-SHA256(keystream key, nonce || i as 32-bit big-endian)
    ciphertext    = UTF-8 document XOR keystream
    tag           = HMAC-SHA256(tag key, nonce || ciphertext)
    document      = "VELNOR1." + base64url(nonce || ciphertext || tag)

Nonces are fixed so that the output never changes. Run it again with
    python3 tests/data/velnor/make_cipher_vectors.py > tests/data/velnor/cipher_vectors.json
"""

import base64
import hashlib
import hmac
import json

KEY = bytes(range(32))
ENCRYPTION_LABEL = b"test-keystream-01"
AUTHENTICATION_LABEL = b"test-auth-tag--01"

assert len(ENCRYPTION_LABEL) == 17 and len(AUTHENTICATION_LABEL) == 17


def hmac256(key, message):
    return hmac.new(key, message, hashlib.sha256).digest()


KEYSTREAM_KEY = hmac256(KEY, ENCRYPTION_LABEL)
TAG_KEY = hmac256(KEY, AUTHENTICATION_LABEL)


def keystream(nonce, length):
    out = b""
    counter = 0
    while len(out) < length:
        out += hmac256(KEYSTREAM_KEY, nonce + counter.to_bytes(4, "big"))
        counter += 1
    return out[:length]


def seal(nonce, plain):
    cipher = bytes(a ^ b for a, b in zip(plain, keystream(nonce, len(plain))))
    return nonce + cipher + hmac256(TAG_KEY, nonce + cipher)


def url64(raw, padded=True):
    text = base64.urlsafe_b64encode(raw).decode()
    return text if padded else text.rstrip("=")


def std64(raw, padded=True):
    text = base64.b64encode(raw).decode()
    return text if padded else text.rstrip("=")


def nonce_of(n):
    return bytes((n * 17 + i) % 256 for i in range(16))


def flip(raw, index, bit=0):
    data = bytearray(raw)
    data[index] ^= 1 << bit
    return bytes(data)


vectors = []


def accept(name, document, plain):
    vectors.append({"name": name, "document": document, "plaintext": plain.decode("utf-8")})


def reject(name, document, error):
    vectors.append({"name": name, "document": document, "error": error})


doc = json.dumps({"version": 2, "api": ["https://api-a.example", "https://api-b.example"],
                  "backup_oss": ["https://backup.example/config.json"], "notice": "维护通知"},
                 ensure_ascii=False, separators=(",", ":")).encode()
for length in (0, 1, 31, 32, 33, 64, 65):
    plain = (doc * 3)[:length] if length else b""
    # Keep multi-byte characters whole: cut only inside the ASCII part.
    plain = plain.decode("utf-8", "ignore").encode()
    accept(f"{len(plain)} bytes", "VELNOR1." + url64(seal(nonce_of(length), plain)), plain)

sealed = seal(nonce_of(100), doc)
accept("document", "VELNOR1." + url64(sealed), doc)
accept("document, url-safe without padding", "VELNOR1." + url64(sealed, padded=False), doc)
accept("document, standard alphabet", "VELNOR1." + std64(sealed), doc)
accept("document, standard alphabet without padding", "VELNOR1." + std64(sealed, padded=False), doc)
accept("document after blanks and before a line break", " \t\n VELNOR1." + url64(sealed) + "\r\n", doc)

# The sealed document must need padding and hold "-"/"_" or "+"/"/" for the
# alphabet cases to mean anything.
assert len(sealed) % 3 != 0 and any(c in url64(sealed) for c in "-_")

reject("no prefix", url64(sealed), "not an encrypted Velnor config")
reject("prefix in lower case", "velnor1." + url64(sealed), "not an encrypted Velnor config")
reject("not base64", "VELNOR1." + url64(sealed)[:-4] + "*A==", "encrypted config is not valid base64")
bare = url64(sealed, padded=False)
reject("a length that no base64 text has", "VELNOR1." + bare + "A" * ((1 - len(bare)) % 4 or 4),
       "encrypted config is not valid base64")
short = seal(nonce_of(47), b"")[:47]
reject("47 bytes", "VELNOR1." + url64(short), "encrypted config is truncated")
reject("nonce bit flipped", "VELNOR1." + url64(flip(sealed, 3, 5)), "encrypted config failed verification")
reject("ciphertext bit flipped", "VELNOR1." + url64(flip(sealed, 16 + 7, 0)), "encrypted config failed verification")
reject("tag bit flipped", "VELNOR1." + url64(flip(sealed, len(sealed) - 1, 7)), "encrypted config failed verification")
reject("malformed UTF-8 under a valid tag", "VELNOR1." + url64(seal(nonce_of(200), b"{\"a\":\"\xc3\x28\"}")),
       "encrypted config is not valid UTF-8")

print(json.dumps({
    "key": base64.b64encode(KEY).decode(),
    "encryptionLabel": ENCRYPTION_LABEL.decode(),
    "authenticationLabel": AUTHENTICATION_LABEL.decode(),
    "vectors": vectors,
}, ensure_ascii=False, indent=2))
