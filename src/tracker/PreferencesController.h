#pragma once

#include "AppPreferences.h"
#include "ResponseContext.h"
#include "SavedTrackingPreferences.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <optional>

class QSettings;

namespace tallyfern {

class EntryLedger;
class GlobalShortcutManager;
class HTTPTimeTrackerAPI;
class IdleCoordinator;
class IdleMonitor;
class LaunchAtLoginManager;
class SessionContext;
class TrackerStateWriter;
class UuidSource;

// The application model's preferences: the local record in the settings store, the setters of
// the settings window, and the three tracking preferences shared with the account, which are kept
// in step with the server. A local change of a shared preference waits in this account's saved
// copy until the server has taken it; while it waits, or while a sync runs, a further change is
// refused. Main thread only; the model owns it.
class PreferencesController : public QObject {
public:
    static inline const QString preferenceSyncingText
        = QStringLiteral("A preference change is syncing. Refresh before changing it again.");
    static inline const QString shortcutRefusedText = QStringLiteral("Use a shortcut such as \u2325\u2318S.");

    struct Services {
        QSettings& preferencesStore;
        LaunchAtLoginManager& launchAtLogin;
        GlobalShortcutManager& shortcuts;
        // Follows the idle threshold.
        IdleMonitor& idleMonitor;
        // Makes the revisions of local changes.
        UuidSource& uuids;
        // The only route to the account's preferences; none with an injected interface that is
        // not the HTTP client, which leaves them alone.
        HTTPTimeTrackerAPI* httpClient = nullptr;
        // The login item and the shortcut are registered only by a model that observes system
        // events.
        bool observesSystemEvents = false;
    };

    // The parts of the model that keep the idle prompt, which a change of the account's
    // preferences affects: the entries drop a prompt that no longer fits the current entry, and
    // the idle part drops the active prompt when the server says it was settled on another
    // computer.
    struct Parts {
        EntryLedger& ledger;
        IdleCoordinator& idle;
    };

    PreferencesController(TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services);

    // The stored record, with defaults for what is missing or unreadable.
    static AppPreferences loadPreferences(const QSettings& store, const QUrl& defaultWebBaseURL);
    // Stores `preferences`; reports nothing.
    void persistPreferences();
    // The setters of the settings window. Each stores the changed record; a refusal sets
    // `lastError` and changes nothing else. None clears `lastError` on success, and none compares
    // with the current value.
    // Registers or removes the login item first; its failure text is the refusal. Does nothing in
    // a model that does not observe system events.
    void setLaunchAtLogin(bool enabled);
    // Shared with the account: refused while an earlier change is still unconfirmed.
    void setShowTimerSeconds(bool show);
    // A text such as "⌥⌘S"; registers the binding when the model observes system events.
    void setGlobalShortcut(const QString& text);
    // Whole minutes, at least 1; reconfigures the idle monitor. Shared with the account.
    void setIdleSettings(qint64 thresholdMinutes);
    // Pulled into 0...1440; 0 turns the reminders off. Shared with the account.
    void setLongTimerMinutes(qint64 minutes);

    // This account's copy of the shared tracking preferences: its key while signed in (expired or
    // not), the record under a key, and replacing it.
    std::optional<QString> trackingPreferencesKey() const;
    SavedTrackingPreferences savedTrackingPreferences(const QString& key) const;
    void storeTrackingPreferences(const SavedTrackingPreferences& record, const QString& key);
    // Records the local values of the three shared preferences as a change waiting for the server
    // and starts sending it; nothing while nobody is signed in.
    void queueTrackingPreferences();

    // Sends a waiting change of the shared tracking preferences and loads the account's values;
    // nothing while a sync runs, the server is out of reach or nobody is signed in.
    QCoro::Task<void> syncTrackingPreferences();
    // Starts a sync on a later turn, without waiting for it.
    void startTrackingPreferencesSync();

private:
    // Tests set and read the working state through it.
    friend struct TrackerAppModelProbe;

    // Refuses a change of a shared preference while an earlier change waits for the server.
    bool sharedPreferenceChangeAllowed();
    static QCoro::Task<void> runTrackingPreferencesSync(QPointer<PreferencesController> controller);
    // The steps of a sync under `context`; each answers whether the sync goes on.
    QCoro::Task<bool> sendPendingChange(QString key, SavedTrackingPreferences saved, ResponseContext context);
    QCoro::Task<bool> loadAccountPreferences(QString key, ResponseContext context);
    // Takes the account's values into the local preferences.
    void applyAccountPreferences(const SharedTrackingPreferences& shared);

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    const Parts m_parts;
    const Services m_services;

    bool m_syncingTrackingPreferences = false;
};

} // namespace tallyfern
