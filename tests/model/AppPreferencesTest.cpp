#include "AppPreferences.h"
#include "JsonCoders.h"

#include <QHash>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

const QUrl kFeed(QStringLiteral("https://updates.tallyfern.example/feed.xml"));
// The running server's base address, as the caller hands it in.
const QUrl kServer(QStringLiteral("https://time.fernwork.example"));

AppPreferences read(const QByteArray& json)
{
    return AppPreferences::decode(json, kServer);
}

} // namespace

TEST(AppPreferences, DefaultRecordTakesTheGivenServer)
{
    const AppPreferences defaults = AppPreferences::defaults(kServer);
    EXPECT_FALSE(defaults.launchAtLogin);
    EXPECT_EQ(defaults.longTimerMinutes, 120);
    EXPECT_EQ(defaults.idleThresholdSeconds, 300);
    EXPECT_EQ(defaults.idleCheckIntervalSeconds, 30);
    EXPECT_EQ(defaults.globalShortcut, ShortcutBinding::defaultBinding());
    EXPECT_FALSE(defaults.showTimerSeconds);
    EXPECT_EQ(defaults.webBaseURL, kServer);
    EXPECT_FALSE(defaults.updateFeedURL);

    // Built without a server, the record is the same but for the address, which it lacks.
    AppPreferences bare;
    EXPECT_TRUE(bare.webBaseURL.isEmpty());
    bare.webBaseURL = kServer;
    EXPECT_EQ(bare, defaults);
}

TEST(AppPreferences, ConstructorClampsTheNumbers)
{
    struct Case {
        qint64 idleThreshold, longTimer, idleInterval;
        qint64 expectedIdleThreshold, expectedLongTimer, expectedIdleInterval;
    };
    const std::vector<Case> cases = {
        { 300, -5, 30, 300, 0, 30 },
        { 300, 5000, 30, 300, 1440, 30 },
        { 0, 0, 1, 60, 0, 10 },
        { 86400, 1440, 10, 86400, 1440, 10 },
        { 59, 1441, 9, 60, 1440, 10 },
        { INT64_MIN, INT64_MAX, INT64_MIN, 60, 1440, 10 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.idleThreshold << " " << c.longTimer << " " << c.idleInterval);
        const AppPreferences preferences(true, c.idleThreshold, c.longTimer, c.idleInterval,
            ShortcutBinding { 2, ShortcutBinding::commandFlag }, true, kFeed, kFeed);
        EXPECT_EQ(preferences.idleThresholdSeconds, c.expectedIdleThreshold);
        EXPECT_EQ(preferences.longTimerMinutes, c.expectedLongTimer);
        EXPECT_EQ(preferences.idleCheckIntervalSeconds, c.expectedIdleInterval);
        EXPECT_TRUE(preferences.launchAtLogin);
        EXPECT_EQ(preferences.globalShortcut, (ShortcutBinding { 2, ShortcutBinding::commandFlag }));
    }
}

TEST(AppPreferences, AssignmentDoesNotClamp)
{
    AppPreferences preferences;
    preferences.longTimerMinutes = 5000;
    preferences.idleThresholdSeconds = 1;
    EXPECT_EQ(preferences.longTimerMinutes, 5000);
    EXPECT_EQ(preferences.idleThresholdSeconds, 1);
}

TEST(AppPreferences, ReadsMissingKeysAsDefaultsOneByOne)
{
    EXPECT_EQ(read("{}"), AppPreferences::defaults(kServer));
    AppPreferences withSeconds = AppPreferences::defaults(kServer);
    withSeconds.showTimerSeconds = true;
    EXPECT_EQ(read(R"({"showTimerSeconds":true})"), withSeconds);
    EXPECT_EQ(
        read(R"({"launchAtLogin":null,"webBaseURL":null,"updateFeedURL":null})"), AppPreferences::defaults(kServer));

    const AppPreferences full
        = read(R"({"launchAtLogin":true,"longTimerMinutes":0,"idleThresholdSeconds":59,)"
               R"("idleCheckIntervalSeconds":3,"globalShortcut":{"keyCode":49,"modifiers":262144},)"
               R"("showTimerSeconds":true,"webBaseURL":"https://example.org/base",)"
               R"("updateFeedURL":"https://updates.tallyfern.example/feed.xml"})");
    EXPECT_EQ(full,
        AppPreferences(true, 60, 0, 10, ShortcutBinding { 49, ShortcutBinding::controlFlag }, true,
            QUrl(QStringLiteral("https://example.org/base")), kFeed));
}

TEST(AppPreferences, ClampsWhatItReads)
{
    struct Case {
        const char* json;
        qint64 longTimer, idleThreshold, idleInterval;
    };
    const std::vector<Case> cases = {
        { R"({"longTimerMinutes":-1})", 0, 300, 30 },
        { R"({"longTimerMinutes":99999})", 1440, 300, 30 },
        { R"({"idleThresholdSeconds":59})", 120, 60, 30 },
        { R"({"idleThresholdSeconds":86400})", 120, 86400, 30 },
        { R"({"idleCheckIntervalSeconds":-4})", 120, 300, 10 },
        { R"({"longTimerMinutes":45.0})", 45, 300, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.json);
        const AppPreferences preferences = read(c.json);
        EXPECT_EQ(preferences.longTimerMinutes, c.longTimer);
        EXPECT_EQ(preferences.idleThresholdSeconds, c.idleThreshold);
        EXPECT_EQ(preferences.idleCheckIntervalSeconds, c.idleInterval);
    }
}

TEST(AppPreferences, AWrongValueFailsTheWholeRecord)
{
    for (const char* json : {
             R"({"longTimerMinutes":"120"})",
             R"({"longTimerMinutes":1.5})",
             R"({"launchAtLogin":1})",
             R"({"showTimerSeconds":"true"})",
             R"({"globalShortcut":"⌥⌘S"})",
             R"({"globalShortcut":{"keyCode":1}})",
             R"({"webBaseURL":42})",
             R"({"webBaseURL":""})",
             R"({"webBaseURL":"https://exa mple.org"})",
             R"({"updateFeedURL":"http://[::1"})",
             R"([])",
         }) {
        SCOPED_TRACE(json);
        EXPECT_THROW(read(json), DecodingError);
    }
}

TEST(AppPreferences, WritesEveryKeyAndReadsBackEqual)
{
    const auto encoder = JsonEncoder::timeTracker();
    const AppPreferences defaults = AppPreferences::defaults(kServer);
    const QByteArray bytes = encoder.encode(defaults);
    EXPECT_EQ(bytes,
        QByteArray(R"({"globalShortcut":{"keyCode":1,"modifiers":1572864},)"
                   R"("idleCheckIntervalSeconds":30,"idleThresholdSeconds":300,"launchAtLogin":false,)"
                   R"("longTimerMinutes":120,"showTimerSeconds":false,"webBaseURL":"https://time.fernwork.example"})"));
    EXPECT_EQ(read(bytes), defaults);

    // A record without an address leaves the key out rather than writing a text that reads back
    // as no URL; reading it gives the reader's default address.
    const QByteArray bare = encoder.encode(AppPreferences());
    EXPECT_FALSE(bare.contains("webBaseURL"));
    EXPECT_EQ(read(bare), defaults);

    const AppPreferences full(true, 600, 0, 15, ShortcutBinding { 3, ShortcutBinding::shiftFlag }, true,
        QUrl(QStringLiteral("https://example.org/a%20b?q=1")), kFeed);
    const QByteArray fullBytes = encoder.encode(full);
    EXPECT_TRUE(fullBytes.contains(R"("updateFeedURL":"https://updates.tallyfern.example/feed.xml")"));
    EXPECT_TRUE(fullBytes.contains(R"("webBaseURL":"https://example.org/a%20b?q=1")"));
    EXPECT_EQ(read(fullBytes), full);
}

TEST(AppPreferences, HashFollowsEquality)
{
    AppPreferences a;
    AppPreferences b;
    EXPECT_EQ(qHash(a), qHash(b));
    b.updateFeedURL = kFeed;
    EXPECT_NE(a, b);
    QSet<AppPreferences> set { a, b, AppPreferences() };
    EXPECT_EQ(set.size(), 2);
}
