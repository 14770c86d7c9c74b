#pragma once

#include "ShortcutBinding.h"

#include <QUrl>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The user's local preferences on this computer. The bounds below hold for every record built by
// the constructor or read from JSON; assigning a field does not clamp, so code that assigns keeps
// the bound itself.
struct AppPreferences {
    static constexpr qint64 maximumLongTimerMinutes = 1440;
    static constexpr qint64 minimumIdleThresholdSeconds = 60;
    static constexpr qint64 minimumIdleCheckIntervalSeconds = 10;

    bool launchAtLogin = false;
    // 0 switches the long-timer reminders off.
    qint64 longTimerMinutes = 120;
    qint64 idleThresholdSeconds = 300;
    qint64 idleCheckIntervalSeconds = 30;
    ShortcutBinding globalShortcut = ShortcutBinding::defaultBinding();
    bool showTimerSeconds = false;
    // The base address of the service's web pages: the running server configuration's base
    // address. Empty only in a record that has not been given one yet.
    QUrl webBaseURL;
    // Carried and stored with the record; nothing else reads it.
    std::optional<QUrl> updateFeedURL;

    // Every field at its default, with no web base address yet. Never throws.
    AppPreferences() = default;
    // Note the order: the idle threshold comes before the long-timer minutes.
    AppPreferences(bool launchAtLogin, qint64 idleThresholdSeconds, qint64 longTimerMinutes,
        qint64 idleCheckIntervalSeconds, ShortcutBinding globalShortcut, bool showTimerSeconds, QUrl webBaseURL,
        std::optional<QUrl> updateFeedURL);

    // The default record of a run whose server configuration has `webBaseURL` as its base address.
    static AppPreferences defaults(QUrl webBaseURL);

    static qint64 clampedLongTimerMinutes(qint64 minutes);
    static qint64 clampedIdleThresholdSeconds(qint64 seconds);
    static qint64 clampedIdleCheckIntervalSeconds(qint64 seconds);

    // Every key optional; a missing one takes its field's default, `defaultWebBaseURL` for the web
    // base address. A wrong JSON type or a text that is no URL fails the whole record. There is
    // deliberately no reader without the default, so every caller names the running server's.
    static AppPreferences fromJson(const JsonReader& reader, const QUrl& defaultWebBaseURL);
    static AppPreferences decode(const QByteArray& json, const QUrl& defaultWebBaseURL);
    // Every key, "updateFeedURL" only when present. An empty web base address is left out, so
    // that the record reads back with the reader's default instead of failing.
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const AppPreferences&, const AppPreferences&) = default;
};

size_t qHash(const AppPreferences& preferences, size_t seed = 0);

} // namespace tallyfern
