#include "CanonicalUuid.h"

namespace tallyfern {

QString canonicalUuidText(const QUuid& uuid)
{
    return uuid.toString(QUuid::WithoutBraces).toUpper();
}

bool isCanonicalUuidText(QStringView text)
{
    if (text.size() != 36)
        return false;
    for (qsizetype index = 0; index < text.size(); ++index) {
        const char16_t c = text.at(index).unicode();
        const bool hyphenPlace = index == 8 || index == 13 || index == 18 || index == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (hyphenPlace ? c != u'-' : !hex)
            return false;
    }
    return true;
}

std::optional<QUuid> uuidFromCanonicalText(const QString& text)
{
    if (!isCanonicalUuidText(text))
        return std::nullopt;
    return QUuid::fromString(text);
}

QUuid JsonCodec<QUuid>::read(const QJsonValue& value, const JsonContext&)
{
    if (!value.isString())
        throw DecodingError::typeMismatch("a text");
    if (auto uuid = uuidFromCanonicalText(value.toString()))
        return *uuid;
    throw DecodingError::dataCorrupted(QStringLiteral("Attempted to decode UUID from invalid UUID string."));
}

} // namespace tallyfern
