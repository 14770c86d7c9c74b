#pragma once

#include "OrganizationCalendar.h"

#include <QString>
#include <QTimeZone>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The organisation's time zone and first weekday. Built only through the constructor, which
// trims the zone text (an empty one becomes "Asia/Singapore") and clamps the week start to 0...6.
class OrganizationTimeSettings {
public:
    OrganizationTimeSettings(const QString& timezone, qint64 weekStartsOn);

    // "Asia/Singapore", weeks starting on Monday: what holds until the server sends settings.
    static const OrganizationTimeSettings& serverDefault();
    static QTimeZone serverDefaultTimeZone();

    const QString& timezone() const { return m_timezone; }
    qint64 weekStartsOn() const { return m_weekStartsOn; }

    // The zone named by `timezone`, or the server default when the zone database does not know it.
    QTimeZone timeZone() const;
    // Gregorian, in `timeZone`, first weekday `weekStartsOn` + 1 (1 = Sunday), one minimum day in
    // the first week.
    OrganizationCalendar calendar() const;

    static OrganizationTimeSettings fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const OrganizationTimeSettings&, const OrganizationTimeSettings&) = default;

private:
    QString m_timezone;
    qint64 m_weekStartsOn;
};

size_t qHash(const OrganizationTimeSettings& settings, size_t seed = 0);

// The zone of a name that the time-zone database lists, built once per name; absent for any other
// text. Every zone named by outside text is built here: QTimeZone itself also takes relative file
// paths, POSIX rule strings and offsets, so nothing else is ever handed to it.
std::optional<QTimeZone> knownTimeZone(const QString& identifier);

} // namespace tallyfern
