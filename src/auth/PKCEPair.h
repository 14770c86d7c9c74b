#pragma once

#include <QString>

#include <cstddef>

namespace tallyfern {

class SecureRandom;
class UuidSource;

// The proof key of one authorisation-code sign-in (challenge method "S256"): a random verifier
// and its challenge. The verifier is a secret of the sign-in: it goes only into the token request
// and never into a log or file, so there is deliberately no debug output for this type.
struct PKCEPair {
    QString verifier;
    QString challenge;

    // A fresh pair from 32 random bytes, as unpadded URL-safe Base64 (43 characters each). Never
    // fails: when the random source does, the bytes are the first 32 of a fresh UUID's text.
    static PKCEPair generate();
    static PKCEPair generate(SecureRandom& random, UuidSource& uuids);
    // The verifier of a fresh pair: the OAuth `state` of a browser sign-in.
    static QString randomState();
    static QString randomState(SecureRandom& random, UuidSource& uuids);

    // The unpadded URL-safe Base64 of the SHA-256 of the verifier's UTF-8 bytes.
    static QString challengeFor(const QString& verifier);

    friend bool operator==(const PKCEPair&, const PKCEPair&) = default;
};

// Combines the verifier, then the challenge.
size_t qHash(const PKCEPair& pair, size_t seed = 0);

} // namespace tallyfern
