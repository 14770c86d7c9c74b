#include "OrganizationTimeSettings.h"

#include "Json.h"

#include <QHash>
#include <QMutex>

#include <algorithm>

namespace tallyfern {

namespace {

const QString kDefaultZone = QStringLiteral("Asia/Singapore");

} // namespace

QTimeZone cachedTimeZone(const QString& identifier)
{
    static QMutex mutex;
    static QHash<QString, QTimeZone> zones;
    QMutexLocker lock(&mutex);
    auto it = zones.constFind(identifier);
    if (it == zones.constEnd())
        it = zones.insert(identifier, QTimeZone(identifier.toUtf8()));
    return *it;
}

OrganizationTimeSettings::OrganizationTimeSettings(const QString& timezone, qint64 weekStartsOn)
    : m_timezone(timezone.trimmed())
    , m_weekStartsOn(std::clamp<qint64>(weekStartsOn, 0, 6))
{
    if (m_timezone.isEmpty())
        m_timezone = kDefaultZone;
}

const OrganizationTimeSettings& OrganizationTimeSettings::serverDefault()
{
    static const OrganizationTimeSettings settings(kDefaultZone, 1);
    return settings;
}

QTimeZone OrganizationTimeSettings::serverDefaultTimeZone()
{
    return cachedTimeZone(kDefaultZone);
}

QTimeZone OrganizationTimeSettings::timeZone() const
{
    QTimeZone zone = cachedTimeZone(m_timezone);
    return zone.isValid() ? zone : serverDefaultTimeZone();
}

OrganizationCalendar OrganizationTimeSettings::calendar() const
{
    return OrganizationCalendar(timeZone(), int(m_weekStartsOn) + 1);
}

OrganizationTimeSettings OrganizationTimeSettings::fromJson(const JsonReader& reader)
{
    const QString timezone = reader.firstOf<QString>({ "timezone", "timeZone" }).value_or(kDefaultZone);
    const qint64 weekStartsOn = reader.firstOf<qint64>({ "weekStartsOn", "week_starts_on" }).value_or(1);
    return OrganizationTimeSettings(timezone, weekStartsOn);
}

void OrganizationTimeSettings::toJson(JsonWriter& writer) const
{
    writer.put("timezone", m_timezone);
    writer.put("weekStartsOn", m_weekStartsOn);
}

size_t qHash(const OrganizationTimeSettings& settings, size_t seed)
{
    return qHashMulti(seed, settings.timezone(), settings.weekStartsOn());
}

} // namespace tallyfern
