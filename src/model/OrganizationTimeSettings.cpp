#include "OrganizationTimeSettings.h"

#include "Json.h"

#include <QFile>
#include <QHash>
#include <QMutex>

#include <algorithm>

namespace tallyfern {

namespace {

// A literal, not a QString: values made before main() (a table of entries in a test, say) compute
// work dates through it, and a QString of this file might not be made yet then.
constexpr char kDefaultZone[] = "Asia/Singapore";

// The zone and link names of the system's IANA database, sorted for binary search. Qt lists only
// the zones of "zone.tab", which leaves out names such as "Etc/UTC", "Etc/GMT-8" or the older
// spellings kept as links ("Asia/Calcutta"); the compiled database source lists them all. Read on
// the first name Qt does not know, which most sessions never meet.
const QByteArrayList& databaseNames()
{
    static const QByteArrayList names = [] {
        QByteArrayList list;
        QFile file(QStringLiteral("/usr/share/zoneinfo/tzdata.zi"));
        if (!file.open(QIODevice::ReadOnly))
            return list;
        while (!file.atEnd()) {
            const QByteArrayList fields = file.readLine().simplified().split(' ');
            // "Z <name> ..." declares a zone, "L <target> <name>" a link.
            if (fields.size() >= 2 && fields[0] == "Z")
                list.append(fields[1]);
            else if (fields.size() >= 3 && fields[0] == "L")
                list.append(fields[2]);
        }
        std::sort(list.begin(), list.end());
        return list;
    }();
    return names;
}

// IANA names only: one Qt lists, or one of the database. Qt's own fixed-offset ids ("UTC+05:00")
// are left out: no IANA name starts with "UTC+" or "UTC-". Qt answers for the common names from
// its own index, so a lookup builds no list of every zone.
bool isKnownTimeZoneId(const QByteArray& id)
{
    if (id.startsWith("UTC+") || id.startsWith("UTC-"))
        return false;
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return true;
    const QByteArrayList& names = databaseNames();
    return std::binary_search(names.begin(), names.end(), id);
}

} // namespace

std::optional<QTimeZone> knownTimeZone(const QString& identifier)
{
    const QByteArray id = identifier.toUtf8();
    static QMutex mutex;
    // Only known names are kept, so that names the server makes up cannot grow the cache.
    static QHash<QByteArray, QTimeZone> zones;
    QMutexLocker lock(&mutex);
    auto it = zones.constFind(id);
    if (it == zones.constEnd()) {
        if (!isKnownTimeZoneId(id))
            return std::nullopt;
        it = zones.insert(id, QTimeZone(id));
    }
    if (!it->isValid())
        return std::nullopt;
    return *it;
}

OrganizationTimeSettings::OrganizationTimeSettings(const QString& timezone, qint64 weekStartsOn)
    : m_timezone(timezone.trimmed())
    , m_weekStartsOn(std::clamp<qint64>(weekStartsOn, 0, 6))
{
    if (m_timezone.isEmpty())
        m_timezone = QString::fromLatin1(kDefaultZone);
}

const OrganizationTimeSettings& OrganizationTimeSettings::serverDefault()
{
    static const OrganizationTimeSettings settings(QString::fromLatin1(kDefaultZone), 1);
    return settings;
}

QTimeZone OrganizationTimeSettings::serverDefaultTimeZone()
{
    static const QTimeZone zone { QByteArray(kDefaultZone) };
    return zone;
}

QTimeZone OrganizationTimeSettings::timeZone() const
{
    return knownTimeZone(m_timezone).value_or(serverDefaultTimeZone());
}

OrganizationCalendar OrganizationTimeSettings::calendar() const
{
    return OrganizationCalendar(timeZone(), int(m_weekStartsOn) + 1);
}

OrganizationTimeSettings OrganizationTimeSettings::fromJson(const JsonReader& reader)
{
    const QString timezone
        = reader.firstOf<QString>({ "timezone", "timeZone" }).value_or(QString::fromLatin1(kDefaultZone));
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
