#pragma once

#include "../model/ModelTestSupport.h"

#include <QJsonDocument>

#include <utility>
#include <vector>

namespace tallyfern {

// A fixed UTC+8 zone without daylight saving (the zone database writes the sign the other way).
inline const OrganizationTimeSettings& plusEight()
{
    static const OrganizationTimeSettings settings(QStringLiteral("Etc/GMT-8"), 1);
    return settings;
}

inline QJsonObject jsonObject(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}

// `base` with members replaced; QJsonValue::Undefined removes one.
using JsonMembers = std::vector<std::pair<const char*, QJsonValue>>;

inline QJsonObject withMembers(QJsonObject base, const JsonMembers& changes)
{
    for (const auto& [key, value] : changes)
        base.insert(QLatin1String(key), value);
    return base;
}

// Reads as the HTTP client does, with the organisation's settings in the decoder.
template <class T> T decodeServer(const QJsonValue& value, const OrganizationTimeSettings& settings = plusEight())
{
    return JsonDecoder::timeTracker(settings).decodeValue<T>(value);
}

template <class T> T decodeServer(const char* json, const OrganizationTimeSettings& settings = plusEight())
{
    return JsonDecoder::timeTracker(settings).decode<T>(QByteArray(json));
}

} // namespace tallyfern
