#include "AppPreferences.h"

#include "JsonCoders.h"

#include <QHashFunctions>

#include <algorithm>

namespace tallyfern {

AppPreferences::AppPreferences(bool launchAtLogin, qint64 idleThresholdSeconds, qint64 longTimerMinutes,
    qint64 idleCheckIntervalSeconds, ShortcutBinding globalShortcut, bool showTimerSeconds, QUrl webBaseURL,
    std::optional<QUrl> updateFeedURL)
    : launchAtLogin(launchAtLogin)
    , longTimerMinutes(clampedLongTimerMinutes(longTimerMinutes))
    , idleThresholdSeconds(clampedIdleThresholdSeconds(idleThresholdSeconds))
    , idleCheckIntervalSeconds(clampedIdleCheckIntervalSeconds(idleCheckIntervalSeconds))
    , globalShortcut(globalShortcut)
    , showTimerSeconds(showTimerSeconds)
    , webBaseURL(std::move(webBaseURL))
    , updateFeedURL(std::move(updateFeedURL))
{ }

AppPreferences AppPreferences::defaults(QUrl webBaseURL)
{
    AppPreferences preferences;
    preferences.webBaseURL = std::move(webBaseURL);
    return preferences;
}

qint64 AppPreferences::clampedLongTimerMinutes(qint64 minutes)
{
    return std::clamp<qint64>(minutes, 0, maximumLongTimerMinutes);
}

qint64 AppPreferences::clampedIdleThresholdSeconds(qint64 seconds)
{
    return std::max(seconds, minimumIdleThresholdSeconds);
}

qint64 AppPreferences::clampedIdleCheckIntervalSeconds(qint64 seconds)
{
    return std::max(seconds, minimumIdleCheckIntervalSeconds);
}

AppPreferences AppPreferences::fromJson(const JsonReader& reader, const QUrl& defaultWebBaseURL)
{
    const bool launchAtLogin = reader.optional<bool>("launchAtLogin").value_or(false);
    const qint64 longTimerMinutes = reader.optional<qint64>("longTimerMinutes").value_or(120);
    const qint64 idleThresholdSeconds = reader.optional<qint64>("idleThresholdSeconds").value_or(300);
    const qint64 idleCheckIntervalSeconds = reader.optional<qint64>("idleCheckIntervalSeconds").value_or(30);
    const ShortcutBinding globalShortcut
        = reader.optional<ShortcutBinding>("globalShortcut").value_or(ShortcutBinding::defaultBinding());
    const bool showTimerSeconds = reader.optional<bool>("showTimerSeconds").value_or(false);
    std::optional<QUrl> webBaseURL = reader.optional<QUrl>("webBaseURL");
    std::optional<QUrl> updateFeedURL = reader.optional<QUrl>("updateFeedURL");
    return AppPreferences(launchAtLogin, idleThresholdSeconds, longTimerMinutes, idleCheckIntervalSeconds,
        globalShortcut, showTimerSeconds, webBaseURL.value_or(defaultWebBaseURL), std::move(updateFeedURL));
}

AppPreferences AppPreferences::decode(const QByteArray& json, const QUrl& defaultWebBaseURL)
{
    const JsonDecoder decoder = JsonDecoder::timeTracker();
    const QJsonValue value = parseJson(json);
    if (!value.isObject())
        throw DecodingError::typeMismatch("an object");
    return fromJson(JsonReader(value.toObject(), decoder.context()), defaultWebBaseURL);
}

void AppPreferences::toJson(JsonWriter& writer) const
{
    writer.put("launchAtLogin", launchAtLogin);
    writer.put("longTimerMinutes", longTimerMinutes);
    writer.put("idleThresholdSeconds", idleThresholdSeconds);
    writer.put("idleCheckIntervalSeconds", idleCheckIntervalSeconds);
    writer.put("globalShortcut", globalShortcut);
    writer.put("showTimerSeconds", showTimerSeconds);
    if (!webBaseURL.isEmpty())
        writer.put("webBaseURL", webBaseURL);
    writer.putIfPresent("updateFeedURL", updateFeedURL);
}

size_t qHash(const AppPreferences& preferences, size_t seed)
{
    return qHashMulti(seed, preferences.launchAtLogin, preferences.longTimerMinutes, preferences.idleThresholdSeconds,
        preferences.idleCheckIntervalSeconds, preferences.globalShortcut, preferences.showTimerSeconds,
        preferences.webBaseURL, preferences.updateFeedURL.has_value(), preferences.updateFeedURL.value_or(QUrl()));
}

} // namespace tallyfern
