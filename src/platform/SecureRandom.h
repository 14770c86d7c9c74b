#pragma once

#include <QByteArray>

#include <optional>

namespace tallyfern {

// A source of cryptographically secure random bytes (PKCE verifiers, OAuth states, keys, nonces).
class SecureRandom {
public:
    virtual ~SecureRandom() = default;
    // `count` random bytes, or absent when the generator reports a failure. A count of 0 or less
    // gives no bytes.
    virtual std::optional<QByteArray> bytes(qsizetype count) = 0;
};

// OpenSSL's generator. Holds no state; safe on any thread.
class SystemSecureRandom final : public SecureRandom {
public:
    std::optional<QByteArray> bytes(qsizetype count) override;
};

} // namespace tallyfern
