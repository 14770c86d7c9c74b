/*
 * Tests how an owner id becomes part of a QSettings key, and that records saved under those keys
 * stay apart in a real INI file. Escaping turns the percent sign and both slashes into percent
 * codes, and each record kind puts its own prefix before the escaped id. The round-trip test
 * writes one tracking-preferences record per owner, reopens the file and reads each one back. The
 * last test shows that a missing or unreadable value reads as the empty record.
 */
#include "OwnerSettingsKey.h"

#include "SavedTrackingPreferencesStore.h"

#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

TEST(OwnerSettingsKey, EscapesThePercentSignAndBothSlashes)
{
    // The percent sign is escaped too, so "a%2Fb" becomes "a%252Fb" and can't meet the escaped
    // form of "a/b". An empty id stays empty.
    const struct {
        QString owner;
        QString escaped;
    } cases[] = {
        { QStringLiteral("user-7"), QStringLiteral("user-7") },
        { QStringLiteral("workspace:v1:3:w/1:6:user-7"), QStringLiteral("workspace:v1:3:w%2F1:6:user-7") },
        { QStringLiteral("a\\b"), QStringLiteral("a%5Cb") },
        { QStringLiteral("50%"), QStringLiteral("50%25") },
        { QStringLiteral("a%2Fb"), QStringLiteral("a%252Fb") },
        { QStringLiteral("/../"), QStringLiteral("%2F..%2F") },
        { QString(), QString() },
    };
    for (const auto& c : cases)
        EXPECT_EQ(OwnerSettingsKey::escapedOwnerID(c.owner), c.escaped) << c.owner.toStdString();
    EXPECT_EQ(
        OwnerSettingsKey::trackingPreferences(QStringLiteral("a/b")), QStringLiteral("tracking-preferences:a%2Fb"));
    EXPECT_EQ(OwnerSettingsKey::longTimerStretch(QStringLiteral("a/b")), QStringLiteral("long-timer-stretch:a%2Fb"));
    EXPECT_EQ(OwnerSettingsKey::longTimerClaim(QStringLiteral("a/b")), QStringLiteral("long-timer-claim:a%2Fb"));
}

// Owners whose ids would collide, or step into a group, if the ids went into keys unescaped.
TEST(OwnerSettingsKey, EachOwnerKeepsItsOwnRecordInTheSettingsFile)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    const QString path = directory.filePath(QStringLiteral("suite.ini"));
    const QStringList owners = { QStringLiteral("a"), QStringLiteral("a/b"), QStringLiteral("a\\b"),
        QStringLiteral("a%2Fb"), QStringLiteral("a%5Cb"), QStringLiteral("a//b/"), QStringLiteral("x/../a") };
    {
        QSettings store(path, QSettings::IniFormat);
        for (const QString& owner : owners) {
            // Each record stores its own owner id as its revision, so every read shows which
            // record it actually got.
            SavedTrackingPreferencesStore::write(store, SavedTrackingPreferences { owner, std::nullopt, std::nullopt },
                OwnerSettingsKey::trackingPreferences(owner));
        }
    }
    const QSettings reopened(path, QSettings::IniFormat);
    // QSettings treats slashes in keys as group separators, so no groups means no owner id split
    // its key into sections.
    EXPECT_TRUE(reopened.childGroups().isEmpty());
    // One key per owner means no two escaped keys coincided.
    EXPECT_EQ(reopened.allKeys().size(), owners.size());
    for (const QString& owner : owners) {
        const SavedTrackingPreferences record
            = SavedTrackingPreferencesStore::read(reopened, OwnerSettingsKey::trackingPreferences(owner));
        EXPECT_EQ(record.revision, owner) << owner.toStdString();
    }
}

TEST(SavedTrackingPreferencesStore, ReadsWhatIsMissingOrUnreadableAsTheEmptyRecord)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    QSettings store(directory.filePath(QStringLiteral("suite.ini")), QSettings::IniFormat);
    store.setValue(QStringLiteral("not-json"), QByteArray("{"));
    store.setValue(QStringLiteral("wrong-type"), QByteArray(R"({"revision": 4})"));
    store.setValue(QStringLiteral("number"), 7);
    store.setValue(QStringLiteral("list"), QStringList { QStringLiteral("a"), QStringLiteral("b") });
    // A missing key, invalid JSON, a field of the wrong type, a number and a list all read as the
    // default-constructed record.
    for (const char* key : { "missing", "not-json", "wrong-type", "number", "list" })
        EXPECT_EQ(SavedTrackingPreferencesStore::read(store, QLatin1String(key)), SavedTrackingPreferences {}) << key;
}

} // namespace
