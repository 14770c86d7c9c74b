#include "LocaleDateFormat.h"

#include "LogCategories.h"

#include <QDateTime>
#include <QLoggingCategory>

#include <unicode/dtptngen.h>
#include <unicode/locid.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>
#include <unicode/unistr.h>

#include <map>
#include <tuple>

namespace tallyfern {

namespace {

icu::UnicodeString toUnicode(const QString& text)
{
    return icu::UnicodeString(reinterpret_cast<const char16_t*>(text.utf16()), int32_t(text.size()));
}

QString fromUnicode(const icu::UnicodeString& text)
{
    return QString(reinterpret_cast<const QChar*>(text.getBuffer()), text.length());
}

// The ICU locale of a Qt locale, always on the Gregorian calendar (a Thai or Japanese user
// otherwise gets the years of the locale's own calendar). Qt's "C" locale has no ICU counterpart:
// it reads as plain US English.
icu::Locale icuLocale(const QLocale& locale)
{
    const QByteArray name = locale.language() == QLocale::C ? QByteArrayLiteral("en_US_POSIX") : locale.name().toUtf8();
    icu::Locale result(name.constData());
    UErrorCode status = U_ZERO_ERROR;
    result.setKeywordValue("calendar", "gregorian", status);
    return result;
}

// What a skeleton's fields read as in Qt's own date format, for when ICU cannot serve: the fields
// in the skeleton's order, separated by spaces. Not arranged by the locale, but the right day. An
// hour field stands for the locale's short time, which brings its minutes and day period along.
QString qtFormatOf(const QString& skeleton, const QLocale& locale)
{
    QStringList parts;
    bool hasTime = false;
    qsizetype index = 0;
    while (index < skeleton.size()) {
        const QChar field = skeleton.at(index);
        qsizetype count = 1;
        while (index + count < skeleton.size() && skeleton.at(index + count) == field)
            ++count;
        index += count;
        switch (field.unicode()) {
        case u'E':
            // The narrow weekday has no Qt form: the short name stands in for it.
            parts.append(count == 4 ? QStringLiteral("dddd") : QStringLiteral("ddd"));
            break;
        case u'd':
            parts.append(count >= 2 ? QStringLiteral("dd") : QStringLiteral("d"));
            break;
        case u'M':
        case u'L':
            parts.append(count >= 4 ? QStringLiteral("MMMM")
                    : count == 3    ? QStringLiteral("MMM")
                    : count == 2    ? QStringLiteral("MM")
                                    : QStringLiteral("M"));
            break;
        case u'y':
            parts.append(count == 2 ? QStringLiteral("yy") : QStringLiteral("yyyy"));
            break;
        case u'j':
        case u'h':
        case u'H':
        case u'k':
        case u'K':
            if (!hasTime)
                parts.append(locale.timeFormat(QLocale::ShortFormat));
            hasTime = true;
            break;
        default:
            break;
        }
    }
    return parts.join(QLatin1Char(' '));
}

} // namespace

struct LocaleDateFormat::Impl {
    QLocale locale;
    QTimeZone zone;
    // Qt's stand-in when ICU could not build the format.
    QString fallbackFormat;
    QString pattern;
    std::unique_ptr<icu::SimpleDateFormat> format;
};

LocaleDateFormat::LocaleDateFormat(const QString& skeleton, const QLocale& locale, const QTimeZone& zone)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->locale = locale;
    m_impl->zone = zone;
    m_impl->fallbackFormat = qtFormatOf(skeleton, locale);

    const icu::Locale target = icuLocale(locale);
    UErrorCode status = U_ZERO_ERROR;
    const std::unique_ptr<icu::DateTimePatternGenerator> generator(
        icu::DateTimePatternGenerator::createInstance(target, status));
    icu::UnicodeString pattern;
    if (U_SUCCESS(status) && generator)
        pattern = generator->getBestPattern(toUnicode(skeleton), status);
    std::unique_ptr<icu::SimpleDateFormat> format;
    if (U_SUCCESS(status))
        format = std::make_unique<icu::SimpleDateFormat>(pattern, target, status);
    // ICU reads a zone it does not know as "Etc/Unknown", which is GMT: then Qt, whose zone it is,
    // formats instead, so the day is never that of another zone.
    std::unique_ptr<icu::TimeZone> icuZone(icu::TimeZone::createTimeZone(toUnicode(QString::fromUtf8(zone.id()))));
    icu::UnicodeString zoneID;
    if (icuZone)
        icuZone->getID(zoneID);
    const bool knownZone = icuZone && zoneID != icu::UnicodeString(UCAL_UNKNOWN_ZONE_ID);
    if (U_FAILURE(status) || !format || !knownZone) {
        // The skeleton and the locale name are the program's own; nothing of the user's data.
        qCWarning(lcPopover).noquote() << "No locale date format for" << skeleton << "in" << locale.name() << "("
                                       << (U_FAILURE(status) ? u_errorName(status) : "unknown zone") << ")";
        return;
    }
    format->adoptTimeZone(icuZone.release());
    m_impl->pattern = fromUnicode(pattern);
    m_impl->format = std::move(format);
}

LocaleDateFormat::~LocaleDateFormat() = default;
LocaleDateFormat::LocaleDateFormat(LocaleDateFormat&&) noexcept = default;
LocaleDateFormat& LocaleDateFormat::operator=(LocaleDateFormat&&) noexcept = default;

const LocaleDateFormat& LocaleDateFormat::shared(const QString& skeleton, const QLocale& locale, const QTimeZone& zone)
{
    // Few keys ever meet: the popover's handful of skeletons, the user's locale and the
    // organisation's zone (a zone of the database only). Formats are never dropped, so a reference
    // handed out stays valid.
    using Key = std::tuple<QString, QString, QByteArray>;
    static std::map<Key, LocaleDateFormat> formats;
    const Key key { skeleton, locale.name(), zone.id() };
    auto it = formats.find(key);
    if (it == formats.end())
        it = formats.emplace(key, LocaleDateFormat(skeleton, locale, zone)).first;
    return it->second;
}

QString LocaleDateFormat::format(Instant instant) const
{
    if (m_impl->format) {
        // UDate: milliseconds since 1970 as a double; whole milliseconds are all the fields need.
        const UDate date = double(instant.seconds()) * 1000.0 + double(instant.nanoseconds() / 1'000'000);
        icu::UnicodeString text;
        UErrorCode status = U_ZERO_ERROR;
        m_impl->format->format(date, text, nullptr, status);
        if (U_SUCCESS(status))
            return fromUnicode(text);
    }
    const QDateTime local = QDateTime::fromSecsSinceEpoch(instant.seconds(), m_impl->zone);
    return m_impl->locale.toString(local, m_impl->fallbackFormat);
}

QString LocaleDateFormat::pattern() const
{
    return m_impl->pattern.isEmpty() ? m_impl->fallbackFormat : m_impl->pattern;
}

} // namespace tallyfern
