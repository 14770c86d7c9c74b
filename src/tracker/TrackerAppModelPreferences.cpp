/*
 * Loads, saves and changes the user's preferences, and queues three of them (timer seconds, idle
 * threshold, long-timer minutes) as a shared tracking-preferences update for the signed-in owner.
 * Every setter copies the writer's current preferences, changes one field, sets them back, and
 * then saves the whole set to the preference store. The shared setters first ask
 * sharedPreferenceChangeAllowed, which refuses while a sync runs or an update waits. Afterwards
 * they call queueTrackingPreferences, which writes a pending record under the owner's key and
 * spawns a sync task. With no session there is no key, so shared changes stay local.
 */
#include "TrackerAppModel.h"

#include "GlobalShortcutManager.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "LocalPreferences.h"
#include "OwnerSettingsKey.h"
#include "SavedTrackingPreferencesStore.h"
#include "ShortcutBinding.h"
#include "UuidSource.h"

#include <exception>

namespace tallyfern {

AppPreferences TrackerAppModel::loadPreferences(const QSettings& store, const QUrl& defaultWebBaseURL)
{
    return LocalPreferences::load(store, defaultWebBaseURL);
}

void TrackerAppModel::persistPreferences()
{
    LocalPreferences::save(*m_preferencesStore, m_writer.state().preferences);
}

// Allows any change when there is no session, since nothing is shared then. Refuses with
// preferenceSyncingText while a sync is running or the owner's saved record still has a pending
// update.
bool TrackerAppModel::sharedPreferenceChangeAllowed()
{
    const std::optional<QString> key = trackingPreferencesKey();
    if (!key)
        return true;
    if (m_syncingTrackingPreferences || savedTrackingPreferences(*key).pending) {
        m_writer.setLastError(preferenceSyncingText);
        return false;
    }
    return true;
}

void TrackerAppModel::setLaunchAtLogin(bool enabled)
{
    // Without system events the call does nothing, and the preference is not stored either.
    if (!m_observesSystemEvents)
        return;
    // The preference is stored only after the login item accepts the change. On either kind of
    // failure the error text becomes lastError and the stored value stays as it was.
    try {
        m_launchAtLogin.setEnabled(enabled);
    } catch (const LoginItemError& error) {
        m_writer.setLastError(error.message());
        return;
    } catch (const std::exception& error) {
        m_writer.setLastError(QString::fromStdString(error.what()));
        return;
    }
    AppPreferences preferences = m_writer.state().preferences;
    preferences.launchAtLogin = enabled;
    m_writer.setPreferences(std::move(preferences));
    // launchAtLogin and globalShortcut are saved locally only and are never queued for sharing.
    persistPreferences();
}

void TrackerAppModel::setShowTimerSeconds(bool show)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    preferences.showTimerSeconds = show;
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
    queueTrackingPreferences();
}

void TrackerAppModel::setGlobalShortcut(const QString& text)
{
    const std::optional<ShortcutBinding> binding = ShortcutBinding::parse(text);
    // Text that does not parse sets shortcutRefusedText and keeps the old binding.
    if (!binding) {
        m_writer.setLastError(shortcutRefusedText);
        return;
    }
    // The shortcut is registered only when observing system events, but the binding is stored
    // either way.
    if (m_observesSystemEvents)
        m_shortcuts.registerShortcut(*binding);
    AppPreferences preferences = m_writer.state().preferences;
    preferences.globalShortcut = *binding;
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
}

void TrackerAppModel::setIdleSettings(qint64 thresholdMinutes)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    preferences.idleThresholdSeconds = LocalPreferences::idleThresholdSeconds(thresholdMinutes);
    m_writer.setPreferences(std::move(preferences));
    // The monitor is configured from the state just written, so it uses the same converted
    // threshold that is saved.
    m_idleMonitor.configure(
        m_writer.state().preferences.idleThresholdSeconds, m_writer.state().preferences.idleCheckIntervalSeconds);
    persistPreferences();
    queueTrackingPreferences();
}

void TrackerAppModel::setLongTimerMinutes(qint64 minutes)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    // The value is stored clamped, not as given.
    preferences.longTimerMinutes = AppPreferences::clampedLongTimerMinutes(minutes);
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
    queueTrackingPreferences();
}

std::optional<QString> TrackerAppModel::trackingPreferencesKey() const
{
    const std::optional<UserSession> session = m_writer.state().authState.session();
    if (!session)
        return std::nullopt;
    // The key comes from the session's storage owner ID, so each owner has its own saved record.
    return OwnerSettingsKey::trackingPreferences(session->storageOwnerID());
}

SavedTrackingPreferences TrackerAppModel::savedTrackingPreferences(const QString& key) const
{
    return SavedTrackingPreferencesStore::read(*m_preferencesStore, key);
}

void TrackerAppModel::storeTrackingPreferences(const SavedTrackingPreferences& record, const QString& key)
{
    SavedTrackingPreferencesStore::write(*m_preferencesStore, record, key);
}

void TrackerAppModel::queueTrackingPreferences()
{
    const std::optional<QString> key = trackingPreferencesKey();
    if (!key)
        return;
    // The new record keeps the last known revision and the local values. The pending update is
    // based on that revision and carries a fresh revision ID.
    const SavedTrackingPreferences saved = savedTrackingPreferences(*key);
    const SharedTrackingPreferences local {
        m_writer.state().preferences.showTimerSeconds,
        m_writer.state().preferences.idleThresholdSeconds / 60,
        m_writer.state().preferences.longTimerMinutes,
    };
    // A revision made here is a new UUID in lower case; any earlier waiting change is replaced.
    const SharedTrackingPreferencesUpdate pending { saved.revision,
        m_uuids.next().toString(QUuid::WithoutBraces).toLower(), local };
    storeTrackingPreferences(SavedTrackingPreferences { saved.revision, pending, local }, *key);
    // A model destroyed before the task runs is skipped by the QPointer check in
    // runTrackingPreferencesSync.
    spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) { return runTrackingPreferencesSync(model); });
}

QCoro::Task<void> TrackerAppModel::runTrackingPreferencesSync(QPointer<TrackerAppModel> model)
{
    if (model)
        co_await model->syncTrackingPreferences();
}

} // namespace tallyfern
