/*
 * Tests how app preferences are stored in QSettings. Loading falls back to the defaults for the
 * given web base whenever the stored value can't be read, fills in missing keys and pulls numbers
 * into range. Saving writes the whole record as one JSON value under a single key. The fixture
 * gives each test a fresh INI file in a temporary directory, and reopening it by path checks what
 * actually reached disk. A last test covers turning idle minutes into seconds, with a one-minute
 * floor and a cap that keeps the product inside qint64.
 */
#include "LocalPreferences.h"

#include "JsonCoders.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <limits>
#include <memory>

using namespace tallyfern;

namespace {

const QUrl kWebBase(QStringLiteral("https://time.fernbrook.example"));

class LocalPreferencesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // If the temporary directory couldn't be made, the fixture stops here rather than opening
        // a store at an unusable path.
        ASSERT_TRUE(directory.isValid());
        store = std::make_unique<QSettings>(path(), QSettings::IniFormat);
    }

    QString path() const { return directory.filePath(QStringLiteral("suite.ini")); }

    QTemporaryDir directory;
    std::unique_ptr<QSettings> store;
};

TEST_F(LocalPreferencesTest, LoadsTheDefaultsWhenNothingReadableIsStored)
{
    const AppPreferences defaults = AppPreferences::defaults(kWebBase);
    // With nothing stored under the key yet, load returns exactly the defaults built from the same
    // web base.
    EXPECT_EQ(LocalPreferences::load(*store, kWebBase), defaults);

    const struct {
        const char* name;
        QVariant stored;
    } cases[] = {
        { "not JSON", QByteArray("{\"launchAtLogin\": tru") },
        { "not an object", QByteArray("[]") },
        { "a wrong type", QByteArray(R"({"launchAtLogin": true, "longTimerMinutes": "90"})") },
        { "a fractional number", QByteArray(R"({"idleThresholdSeconds": 90.5})") },
        { "a shortcut out of range", QByteArray(R"({"globalShortcut": {"keyCode": -1, "modifiers": 0}})") },
        { "a number", 12 },
        { "a list", QStringList { QStringLiteral("{}"), QStringLiteral("{}") } },
    };
    for (const auto& c : cases) {
        // Each case overwrites the one key, so no case leans on what the previous one left behind.
        store->setValue(LocalPreferences::storeKey, c.stored);
        EXPECT_EQ(LocalPreferences::load(*store, kWebBase), defaults) << c.name;
        // What cannot be read stays for the next save to replace.
        EXPECT_EQ(store->value(LocalPreferences::storeKey), c.stored) << c.name;
    }
}

TEST_F(LocalPreferencesTest, FillsMissingKeysAndPullsNumbersIntoRange)
{
    store->setValue(LocalPreferences::storeKey, QByteArray(R"({"longTimerMinutes": 5000})"));
    AppPreferences expected = AppPreferences::defaults(kWebBase);
    // 5000 minutes is cut down to the upper bound of 1440, and every other field keeps its
    // default.
    expected.longTimerMinutes = 1440;
    EXPECT_EQ(LocalPreferences::load(*store, kWebBase), expected);

    store->setValue(LocalPreferences::storeKey,
        QByteArray(R"({"longTimerMinutes": -3, "idleThresholdSeconds": 5, "idleCheckIntervalSeconds": 0,
                       "showTimerSeconds": null, "webBaseURL": "https://elsewhere.example"})"));
    // Per the checks below, -3 minutes rises to 0, a 5 s threshold to 60, a 0 s interval to 10,
    // and a null showTimerSeconds ends up false. The stored webBaseURL wins over the one passed to
    // load.
    const AppPreferences loaded = LocalPreferences::load(*store, kWebBase);
    EXPECT_EQ(loaded.longTimerMinutes, 0);
    EXPECT_EQ(loaded.idleThresholdSeconds, 60);
    EXPECT_EQ(loaded.idleCheckIntervalSeconds, 10);
    EXPECT_FALSE(loaded.showTimerSeconds);
    EXPECT_EQ(loaded.webBaseURL, QUrl(QStringLiteral("https://elsewhere.example")));
}

TEST_F(LocalPreferencesTest, SavesTheWholeRecordForTheNextStart)
{
    AppPreferences preferences(true, 900, 45, 20, ShortcutBinding { 49, ShortcutBinding::controlFlag }, true, kWebBase,
        QUrl(QStringLiteral("https://updates.fernbrook.example/feed.xml")));
    LocalPreferences::save(*store, preferences);
    // sync flushes the write to the file, so the second QSettings opened on the same path sees it.
    store->sync();

    const QSettings reopened(path(), QSettings::IniFormat);
    // Exactly one key in the file shows the record is saved as a single value, not spread over
    // several keys.
    EXPECT_EQ(reopened.allKeys(), QStringList { LocalPreferences::storeKey });
    // A different fallback web base is passed to prove the saved URL, not the argument, comes
    // back.
    EXPECT_EQ(LocalPreferences::load(reopened, QUrl(QStringLiteral("https://other.example"))), preferences);
    const QJsonObject stored = parseJson(reopened.value(LocalPreferences::storeKey).toByteArray()).toObject();
    EXPECT_EQ(stored.value(QStringLiteral("globalShortcut")).toObject(),
        (QJsonObject { { QStringLiteral("keyCode"), 49 }, { QStringLiteral("modifiers"), 0x40000 } }));
    EXPECT_EQ(stored.value(QStringLiteral("idleThresholdSeconds")).toInteger(), 900);
}

TEST(LocalPreferences, IdleThresholdFromMinutes)
{
    // Per the cases, 5 minutes gives 300 s and anything below one minute, down to the smallest
    // qint64, gives 60. Inputs whose product would overflow stop at largest / 60 * 60, the
    // greatest whole-minute count of seconds that fits.
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    const struct {
        qint64 minutes;
        qint64 seconds;
    } cases[] = {
        { 5, 300 },
        { 1, 60 },
        { 0, 60 },
        { -4, 60 },
        { std::numeric_limits<qint64>::min(), 60 },
        { 120, 7200 },
        { largest, largest / 60 * 60 },
        { largest / 60 + 1, largest / 60 * 60 },
    };
    for (const auto& c : cases)
        EXPECT_EQ(LocalPreferences::idleThresholdSeconds(c.minutes), c.seconds) << c.minutes;
}

} // namespace
