/*
 * Exercises how the tracker model changes, clamps, stores and applies user preferences, both
 * signed out and signed in. Three preferences follow the account. Changing one while signed in
 * queues an update in a per-owner record with a fresh revision, and the change is refused with a
 * syncing message while an earlier update waits or a sync runs. The global shortcut and launch at
 * login stay local: the shortcut is parsed, grabbed and reported as working elsewhere only while
 * its grab holds, and launch at login follows the login item. Each check reads stored values back
 * through a reopened store, as the next start would.
 */
#include "TrackerAppModel.h"

#include "FakeUuidSource.h"
#include "JsonCoders.h"
#include "LocalPreferences.h"
#include "OwnerSettingsKey.h"
#include "SavedTrackingPreferencesStore.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace tallyfern;

namespace {

// Error text the model sets when a shared change is refused because an earlier one is still
// waiting or syncing.
const QString kSyncingText = QStringLiteral("A preference change is syncing. Refresh before changing it again.");
// Error text the model sets when shortcut text cannot be read as a binding.
const QString kShortcutText = QStringLiteral("Use a shortcut such as \u2325\u2318S.");

class TrackerAppModelPreferencesTest : public TrackerAppModelTestBed {
protected:
    // Saves a session that expires an hour after the fake clock's now, then builds, so the model
    // starts signed in; the assertion ends the test if it did not.
    void signIn()
    {
        savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)), QStringLiteral("w/1"));
        build();
        ASSERT_EQ(model->state().authState, AuthState::signedIn(*savedSession));
    }

    // Store key of the signed-in owner's shared preference record; it dereferences the saved
    // session, so it needs signIn() first.
    QString accountKey() const { return OwnerSettingsKey::trackingPreferences(savedSession->storageOwnerID()); }

    // The preferences as the next start of the application reads them.
    AppPreferences storedPreferences() const { return LocalPreferences::load(*reopenedStore(), server.baseURL()); }

    // Reads the per-account record (a revision, an optional pending update and the values) from a
    // freshly reopened store.
    SavedTrackingPreferences storedAccountRecord() const
    {
        return SavedTrackingPreferencesStore::read(*reopenedStore(), accountKey());
    }
};

// The three preferences that follow the account, each with a value other than its default.
struct SharedSetter {
    std::string name;
    std::function<void(TrackerAppModel&)> set;
};

// Each setter moves one shared preference away from its default, so tests can apply all three in
// turn and name the one that failed.
const SharedSetter kSharedSetters[] = {
    { "show seconds", [](TrackerAppModel& model) { model.setShowTimerSeconds(true); } },
    { "idle threshold", [](TrackerAppModel& model) { model.setIdleSettings(10); } },
    { "long timer", [](TrackerAppModel& model) { model.setLongTimerMinutes(90); } },
};

TEST_F(TrackerAppModelPreferencesTest, SignedOutTheSharedPreferencesChangeOnlyHere)
{
    build();
    for (const SharedSetter& setter : kSharedSetters)
        setter.set(*model);

    // Idle minutes are stored as seconds, so setIdleSettings(10) gives 600.
    AppPreferences expected = AppPreferences::defaults(server.baseURL());
    expected.showTimerSeconds = true;
    expected.idleThresholdSeconds = 600;
    expected.longTimerMinutes = 90;
    EXPECT_EQ(model->state().preferences, expected);
    EXPECT_EQ(storedPreferences(), expected);
    // Signed out, only the local preferences key is written and no per-account record appears.
    EXPECT_EQ(reopenedStore()->allKeys(), QStringList { LocalPreferences::storeKey });
    EXPECT_FALSE(model->state().lastError);
}

TEST_F(TrackerAppModelPreferencesTest, ASharedChangeIsQueuedForTheAccountWithANewRevision)
{
    signIn();
    // A record at revision r1 with no pending update, written before the change.
    const SharedTrackingPreferences known { false, 5, 120 };
    SavedTrackingPreferencesStore::write(*store, { QStringLiteral("r1"), std::nullopt, known }, accountKey());

    model->setIdleSettings(7);

    const SharedTrackingPreferences local { false, 7, 120 };
    // The expected revision is the lowercase, brace-free text of the fake UUID source's value at
    // index 1.
    const QString revision = FakeUuidSource::nth(1).toString(QUuid::WithoutBraces).toLower();
    // The record keeps r1 and gains an update from r1 to the new revision carrying the local
    // values, which also become its values; 7 idle minutes become 420 seconds.
    EXPECT_EQ(storedAccountRecord(),
        (SavedTrackingPreferences {
            QStringLiteral("r1"), SharedTrackingPreferencesUpdate { QStringLiteral("r1"), revision, local }, local }));
    EXPECT_EQ(storedPreferences().idleThresholdSeconds, 420);
    // The record lives under the escaped owner id, not in a group named after part of it.
    EXPECT_TRUE(reopenedStore()->childGroups().isEmpty());
}

TEST_F(TrackerAppModelPreferencesTest, SharedChangesWaitForTheOneBeforeThem)
{
    signIn();
    const SharedTrackingPreferences values { false, 5, 120 };
    // An update from r1 to r2 is still waiting, and that blocks every further shared change.
    const SavedTrackingPreferences waiting { QStringLiteral("r1"),
        SharedTrackingPreferencesUpdate { QStringLiteral("r1"), QStringLiteral("r2"), values }, values };
    SavedTrackingPreferencesStore::write(*store, waiting, accountKey());
    const AppPreferences before = model->state().preferences;

    for (const SharedSetter& setter : kSharedSetters) {
        // Cleared each time so that the check sees only this setter's error.
        model->clearError();
        setter.set(*model);
        EXPECT_EQ(model->state().lastError, kSyncingText) << setter.name;
    }
    // The same value as now is refused just the same.
    model->clearError();
    model->setLongTimerMinutes(before.longTimerMinutes);
    EXPECT_EQ(model->state().lastError, kSyncingText);
    // Nothing moves: the published preferences, the absent local key, the waiting record and the
    // idle monitor's 300 seconds all stay as they were.
    EXPECT_EQ(model->state().preferences, before);
    EXPECT_FALSE(reopenedStore()->contains(LocalPreferences::storeKey));
    EXPECT_EQ(storedAccountRecord(), waiting);
    EXPECT_EQ(idleMonitor.thresholdSeconds(), 300);

    // The local-only preferences are not held back.
    model->setGlobalShortcut(QStringLiteral("\u2303\u21E7Space"));
    model->setLaunchAtLogin(true);
    EXPECT_EQ(model->state().preferences.globalShortcut,
        (ShortcutBinding { 49, ShortcutBinding::controlFlag | ShortcutBinding::shiftFlag }));
    EXPECT_TRUE(model->state().preferences.launchAtLogin);
}

TEST_F(TrackerAppModelPreferencesTest, SharedChangesWaitWhileASyncRuns)
{
    signIn();
    // Marks a sync as running directly through the probe, with no record waiting.
    TrackerAppModelProbe::setSyncingTrackingPreferences(*model, true);
    for (const SharedSetter& setter : kSharedSetters) {
        model->clearError();
        setter.set(*model);
        EXPECT_EQ(model->state().lastError, kSyncingText) << setter.name;
    }
    // No refused change reached the published preferences, so they stay at their defaults.
    EXPECT_EQ(model->state().preferences, AppPreferences::defaults(server.baseURL()));
}

TEST_F(TrackerAppModelPreferencesTest, IdleThresholdIsWholeMinutesOfAtLeastOne)
{
    build();
    const struct {
        qint64 minutes;
        qint64 seconds;
    } cases[] = { { 5, 300 }, { 0, 60 }, { -4, 60 }, { 120, 7200 } };
    for (const auto& c : cases) {
        model->setIdleSettings(c.minutes);
        EXPECT_EQ(model->state().preferences.idleThresholdSeconds, c.seconds) << c.minutes;
        EXPECT_EQ(storedPreferences().idleThresholdSeconds, c.seconds) << c.minutes;
        EXPECT_EQ(idleMonitor.thresholdSeconds(), c.seconds) << c.minutes;
    }
    // The monitor's interval stays at 30 seconds after every threshold change.
    EXPECT_EQ(idleMonitor.intervalSeconds(), 30);
}

TEST_F(TrackerAppModelPreferencesTest, LongTimerMinutesArePulledIntoADay)
{
    build();
    const struct {
        qint64 minutes;
        qint64 stored;
    } cases[] = { { -5, 0 }, { 0, 0 }, { 45, 45 }, { 1440, 1440 }, { 2000, 1440 } };
    for (const auto& c : cases) {
        model->setLongTimerMinutes(c.minutes);
        EXPECT_EQ(model->state().preferences.longTimerMinutes, c.stored) << c.minutes;
        EXPECT_EQ(storedPreferences().longTimerMinutes, c.stored) << c.minutes;
    }
}

TEST_F(TrackerAppModelPreferencesTest, AShortcutIsRegisteredAndKeptOnlyWhenItReads)
{
    build();
    const ShortcutBinding optionCommandK { 40, ShortcutBinding::optionFlag | ShortcutBinding::commandFlag };
    // The symbol form and a padded, plus-separated, lower-case form must both give the same
    // binding.
    for (const QString& text : { QStringLiteral("\u2325\u2318K"), QStringLiteral(" \u2325+\u2318+k\n") }) {
        model->setGlobalShortcut(text);
        EXPECT_EQ(model->state().preferences.globalShortcut, optionCommandK) << text.toStdString();
        EXPECT_EQ(storedPreferences().globalShortcut, optionCommandK) << text.toStdString();
        EXPECT_EQ(grabber.grabbed, optionCommandK) << text.toStdString();
    }
    EXPECT_FALSE(model->state().lastError);

    // A bare key, modifiers with no key, and a combination the parser rejects each set the
    // shortcut error and leave the earlier binding and its grab in place.
    for (const QString& text : { QStringLiteral("S"), QStringLiteral("\u2325\u2318"), QStringLiteral("\u2318Enter") }) {
        model->setGlobalShortcut(text);
        EXPECT_EQ(model->state().lastError, kShortcutText) << text.toStdString();
        EXPECT_EQ(model->state().preferences.globalShortcut, optionCommandK) << text.toStdString();
    }
    EXPECT_EQ(grabber.grabbed, optionCommandK);
    EXPECT_TRUE(shortcuts.isRegistered());
}

TEST_F(TrackerAppModelPreferencesTest, TheShortcutWorksInOtherApplicationsOnlyWhileItsGrabHolds)
{
    // The desktop allows grabs, but another program holds the saved combination.
    grabber.status = GrabStatus::Failed;
    build();
    EXPECT_FALSE(model->shortcutWorksInOtherApplications());

    // The user picks a free one.
    grabber.status = GrabStatus::Grabbed;
    // The fixture's change count must rise, showing that the model announces when the shortcut's
    // reach changes.
    int before = changes;
    model->setGlobalShortcut(QStringLiteral("\u2325\u2318K"));
    EXPECT_TRUE(model->shortcutWorksInOtherApplications());
    EXPECT_GT(changes, before);

    // The grab's state changes later: a keymap change moves the combination onto a key another
    // program holds, a later one lets the grab hold again, then the display goes away.
    const struct {
        GrabStatus reported;
        bool works;
    } reports[] = { { GrabStatus::Failed, false }, { GrabStatus::Grabbed, true }, { GrabStatus::Unavailable, false } };
    for (const auto& report : reports) {
        SCOPED_TRACE(static_cast<int>(report.reported));
        before = changes;
        // Status reports that arrive after the grab change the model's answer without any new
        // setGlobalShortcut call.
        grabber.reportStatus(report.reported);
        EXPECT_EQ(model->shortcutWorksInOtherApplications(), report.works);
        EXPECT_GT(changes, before);
    }

    // A session without global capture at all.
    grabber.available = false;
    model->setGlobalShortcut(QStringLiteral("\u2325\u2318S"));
    EXPECT_FALSE(model->shortcutWorksInOtherApplications());
}

TEST_F(TrackerAppModelPreferencesTest, LaunchAtLoginChangesOnlyWhenTheLoginItemDoes)
{
    build();
    model->setLaunchAtLogin(true);
    EXPECT_TRUE(model->state().preferences.launchAtLogin);
    EXPECT_TRUE(storedPreferences().launchAtLogin);
    EXPECT_TRUE(launchAtLogin.isEnabled());

    // A failing unregister leaves both the preference and its stored value on, and the failure
    // text becomes the error.
    loginItems->unregisterFailure = QStringLiteral("The startup entry could not be removed.");
    model->setLaunchAtLogin(false);
    EXPECT_EQ(model->state().lastError, QStringLiteral("The startup entry could not be removed."));
    EXPECT_TRUE(model->state().preferences.launchAtLogin);
    EXPECT_TRUE(storedPreferences().launchAtLogin);
}

TEST_F(TrackerAppModelPreferencesTest, WithoutSystemEventsTheLoginItemAndTheShortcutAreLeftAlone)
{
    // Built without system events, launch at login is neither registered nor stored, while the
    // shortcut is stored but never grabbed.
    observesSystemEvents = false;
    build();
    model->setLaunchAtLogin(true);
    EXPECT_EQ(loginItems->registerCalls, 0);
    EXPECT_FALSE(model->state().preferences.launchAtLogin);
    EXPECT_FALSE(reopenedStore()->contains(LocalPreferences::storeKey));

    model->setGlobalShortcut(QStringLiteral("\u2303\u2325T"));
    const ShortcutBinding controlOptionT { 17, ShortcutBinding::controlFlag | ShortcutBinding::optionFlag };
    EXPECT_EQ(model->state().preferences.globalShortcut, controlOptionT);
    EXPECT_EQ(storedPreferences().globalShortcut, controlOptionT);
    EXPECT_EQ(grabber.grabCalls, 0);
    EXPECT_FALSE(shortcuts.isRegistered());

    // The idle monitor follows the preference all the same.
    model->setIdleSettings(3);
    EXPECT_EQ(idleMonitor.thresholdSeconds(), 180);
}

TEST_F(TrackerAppModelPreferencesTest, TheFirstChangeReplacesUnreadableStoredPreferences)
{
    // Bytes the loader cannot read make the model start from defaults; the first change then
    // overwrites them with the defaults plus that change.
    store->setValue(LocalPreferences::storeKey, QByteArray("not json"));
    build();
    EXPECT_EQ(model->state().preferences, AppPreferences::defaults(server.baseURL()));
    model->setShowTimerSeconds(true);
    AppPreferences expected = AppPreferences::defaults(server.baseURL());
    expected.showTimerSeconds = true;
    EXPECT_EQ(storedPreferences(), expected);
}

} // namespace
