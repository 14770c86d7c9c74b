#pragma once

#include "Json.h"

#include <QString>
#include <QUuid>

#include <optional>

namespace tallyfern {

// The platform's text of a UUID: 36 characters, upper-case hexadecimal digits in the groups
// 8-4-4-4-12. Idempotency keys and the stored records use it.
QString canonicalUuidText(const QUuid& uuid);

// The one test of whether a text is a UUID: exactly the 8-4-4-4-12 form of hexadecimal digits
// in either letter case; braces, blanks or any other shape are not a UUID.
bool isCanonicalUuidText(QStringView text);

// The UUID of a text that passes `isCanonicalUuidText`.
std::optional<QUuid> uuidFromCanonicalText(const QString& text);

// A UUID travels as its canonical text.
template <> struct JsonCodec<QUuid> {
    static QUuid read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(const QUuid& value, const JsonContext&) { return canonicalUuidText(value); }
};

} // namespace tallyfern
