/*
 * Reads and writes the single stored preferences record, and turns the idle threshold's minutes
 * into seconds. Loading falls back to defaults instead of failing, and saving keeps the old value
 * when encoding throws.
 */
#include "LocalPreferences.h"

#include "JsonCoders.h"

#include <QSettings>

#include <algorithm>
#include <exception>
#include <limits>

namespace tallyfern {

AppPreferences LocalPreferences::load(const QSettings& store, const QUrl& defaultWebBaseURL)
{
    const QVariant stored = store.value(storeKey);
    // Only data or text can hold the record; nothing stored, a list or a number give the defaults.
    if (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString)
        return AppPreferences::defaults(defaultWebBaseURL);
    try {
        return AppPreferences::decode(stored.toByteArray(), defaultWebBaseURL);
    } catch (const std::exception&) {
        return AppPreferences::defaults(defaultWebBaseURL);
    }
}

void LocalPreferences::save(QSettings& store, const AppPreferences& preferences)
{
    QByteArray data;
    try {
        data = JsonEncoder::timeTracker().encode(preferences);
    } catch (const std::exception&) {
        return;
    }
    store.setValue(storeKey, data);
}

qint64 LocalPreferences::idleThresholdSeconds(qint64 minutes)
{
    // Clamping the minutes first keeps the multiplication by 60 from overflowing. For example, 0
    // minutes gives 60 seconds, and any count above this bound gives the largest multiple of 60
    // that fits.
    constexpr qint64 largestMinutes = std::numeric_limits<qint64>::max() / 60;
    return std::clamp<qint64>(minutes, 1, largestMinutes) * 60;
}

} // namespace tallyfern
