#include "JsonCoders.h"

#include <QJsonParseError>

namespace tallyfern {

QByteArray jsonBytes(const QJsonValue& value, bool prettyPrinted)
{
    const auto format = prettyPrinted ? QJsonDocument::Indented : QJsonDocument::Compact;
    if (value.isObject())
        return QJsonDocument(value.toObject()).toJson(format);
    if (value.isArray())
        return QJsonDocument(value.toArray()).toJson(format);
    // QJsonDocument holds only objects and arrays: write the scalar inside an array and take it out.
    QByteArray wrapped = QJsonDocument(QJsonArray { value }).toJson(QJsonDocument::Compact);
    return wrapped.mid(1, wrapped.size() - 2);
}

QJsonValue parseJson(const QByteArray& bytes)
{
    QJsonParseError error {};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error == QJsonParseError::NoError) {
        if (document.isObject())
            return document.object();
        return document.array();
    }
    // A bare scalar: parse it as the only element of an array.
    const QByteArray trimmed = bytes.trimmed();
    if (!trimmed.isEmpty() && !trimmed.startsWith('{') && !trimmed.startsWith('[')) {
        const QJsonDocument wrapped = QJsonDocument::fromJson('[' + trimmed + ']', &error);
        if (error.error == QJsonParseError::NoError && wrapped.array().size() == 1)
            return wrapped.array().at(0);
    }
    throw DecodingError(QStringLiteral("The data is not valid JSON."));
}

} // namespace tallyfern
