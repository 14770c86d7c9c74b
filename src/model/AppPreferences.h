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
    QUrl webBaseURL;
    // Carried and stored with the record; nothing else reads it.
    std::optional<QUrl> updateFeedURL;

    // The default record. Evaluates `defaultWebBaseURL`, so it throws what that throws.
    AppPreferences();
    // Note the order: the idle threshold comes before the long-timer minutes.
    AppPreferences(bool launchAtLogin, qint64 idleThresholdSeconds, qint64 longTimerMinutes,
        qint64 idleCheckIntervalSeconds, ShortcutBinding globalShortcut, bool showTimerSeconds, QUrl webBaseURL,
        std::optional<QUrl> updateFeedURL);

    // The base address of this run's server configuration, evaluated anew on each call. A packaged
    // application without a valid configuration gets the ServerConfigurationError that ends start-up.
    static QUrl defaultWebBaseURL();

    static qint64 clampedLongTimerMinutes(qint64 minutes);
    static qint64 clampedIdleThresholdSeconds(qint64 seconds);
    static qint64 clampedIdleCheckIntervalSeconds(qint64 seconds);

    // Every key optional; a missing one takes its field's default (the web base address is
    // evaluated only when its key is missing). A wrong JSON type or a text that is no URL fails
    // the whole record.
    static AppPreferences fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const AppPreferences&, const AppPreferences&) = default;
};

size_t qHash(const AppPreferences& preferences, size_t seed = 0);

} // namespace tallyfern
