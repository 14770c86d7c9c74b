#pragma once

#include "Instant.h"

#include <QLocale>
#include <QString>
#include <QTimeZone>

#include <memory>

namespace tallyfern {

// Formats instants with the date fields a skeleton names ("EEEEdMMM", "EEEEE", "yMMMMEEEEd"),
// arranged as the locale's conventions prescribe for that set of fields, in a time zone, on the
// Gregorian calendar. Qt's own formats know no skeletons; ICU's pattern generator does.
class LocaleDateFormat {
public:
    LocaleDateFormat(const QString& skeleton, const QLocale& locale, const QTimeZone& zone);
    ~LocaleDateFormat();
    LocaleDateFormat(LocaleDateFormat&&) noexcept;
    LocaleDateFormat& operator=(LocaleDateFormat&&) noexcept;

    // A format shared per skeleton, locale and zone, built on first use (main thread only).
    static const LocaleDateFormat& shared(const QString& skeleton, const QLocale& locale, const QTimeZone& zone);

    QString format(Instant instant) const;
    // The pattern chosen for the locale, for example "EEEE, MMM d".
    QString pattern() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace tallyfern
