#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <optional>

namespace tallyfern {

class SecureRandom;

// AES-256-GCM in its combined form: nonce (12 bytes) ‖ ciphertext (as long as the plain text) ‖
// tag (16 bytes), with no header. The associated data is authenticated but not stored. Pure
// functions, safe on any thread.
struct SealedBox {
    static constexpr qsizetype keySize = 32;
    static constexpr qsizetype nonceSize = 12;
    static constexpr qsizetype tagSize = 16;
    static constexpr qsizetype overhead = nonceSize + tagSize;

    // Seals under a fresh nonce from `random`. Nothing when the key is not 32 bytes, no random
    // bytes could be drawn, or the cipher fails.
    static std::optional<QByteArray> seal(
        QByteArrayView plain, QByteArrayView key, QByteArrayView associatedData, SecureRandom& random);
    // Seals under the given nonce, which must be 12 bytes and never reused with the same key.
    static std::optional<QByteArray> seal(
        QByteArrayView plain, QByteArrayView key, QByteArrayView associatedData, QByteArrayView nonce);

    // The plain text; nothing when the box is shorter than nonce and tag, the key is not 32 bytes,
    // or the box does not authenticate under this key and associated data.
    static std::optional<QByteArray> open(QByteArrayView box, QByteArrayView key, QByteArrayView associatedData);
};

} // namespace tallyfern
