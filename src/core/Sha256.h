#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>

namespace tallyfern {

// SHA-256 of bytes or of a text's UTF-8 bytes: the key of an owner text (file names, diagnostic
// owner keys) and the digest under a PKCE challenge. Pure functions, safe on any thread.
struct Sha256 {
    // The 32-byte digest.
    static QByteArray digest(QByteArrayView bytes);
    // The digest as 64 lower-case hexadecimal digits.
    static QString hex(QByteArrayView bytes);
    static QString hexOfUtf8(QStringView text);
};

} // namespace tallyfern
