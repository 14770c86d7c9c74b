#include "PreferencesController.h"

#include "APIError.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "GlobalShortcutManager.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleCoordinator.h"
#include "IdleMonitor.h"
#include "LaunchAtLoginManager.h"
#include "LocalPreferences.h"
#include "OwnerSettingsKey.h"
#include "SavedTrackingPreferencesStore.h"
#include "SessionContext.h"
#include "ShortcutBinding.h"
#include "Spawn.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <QUuid>
#include <QtNumeric>

#include <exception>
#include <limits>

// The account-wide tracking preferences are kept in step with the server: a waiting local change
// is sent with the revision it was based on, the server's values are then loaded into the local
// preferences, and last the model drops an idle prompt that the user settled on another computer.

namespace tallyfern {

namespace {

const QString waitingText = QStringLiteral("Tracking preferences are waiting to sync: ");
const QString conflictText = QStringLiteral("Preferences changed on another client. The latest settings are loaded.");

// The server's minutes are taken as they are; only their seconds must stay a number, so a product
// beyond the qint64 range is held at the nearer end of it.
qint64 secondsOfMinutes(qint64 minutes)
{
    qint64 seconds = 0;
    if (qMulOverflow(minutes, qint64(60), &seconds))
        return minutes < 0 ? std::numeric_limits<qint64>::min() : std::numeric_limits<qint64>::max();
    return seconds;
}

// The server refused the change for good: its revision is no longer the one the change was based
// on, or it refuses the values themselves. Sending the same change again cannot succeed.
bool isRefusedChange(const std::exception_ptr& failure)
{
    const std::optional<APIError> error = apiErrorOf(failure);
    return error && (error->kind() == APIError::Kind::conflict || error->kind() == APIError::Kind::validation);
}

} // namespace

PreferencesController::PreferencesController(
    TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_parts(parts)
    , m_services(services)
{ }

AppPreferences PreferencesController::loadPreferences(const QSettings& store, const QUrl& defaultWebBaseURL)
{
    return LocalPreferences::load(store, defaultWebBaseURL);
}

void PreferencesController::persistPreferences()
{
    LocalPreferences::save(m_services.preferencesStore, m_writer.state().preferences);
}

bool PreferencesController::sharedPreferenceChangeAllowed()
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

void PreferencesController::setLaunchAtLogin(bool enabled)
{
    if (!m_services.observesSystemEvents)
        return;
    try {
        m_services.launchAtLogin.setEnabled(enabled);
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
    persistPreferences();
}

void PreferencesController::setShowTimerSeconds(bool show)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    preferences.showTimerSeconds = show;
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
    queueTrackingPreferences();
}

void PreferencesController::setGlobalShortcut(const QString& text)
{
    const std::optional<ShortcutBinding> binding = ShortcutBinding::parse(text);
    if (!binding) {
        m_writer.setLastError(shortcutRefusedText);
        return;
    }
    if (m_services.observesSystemEvents)
        m_services.shortcuts.registerShortcut(*binding);
    AppPreferences preferences = m_writer.state().preferences;
    preferences.globalShortcut = *binding;
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
}

void PreferencesController::setIdleSettings(qint64 thresholdMinutes)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    preferences.idleThresholdSeconds = LocalPreferences::idleThresholdSeconds(thresholdMinutes);
    m_writer.setPreferences(std::move(preferences));
    m_services.idleMonitor.configure(
        m_writer.state().preferences.idleThresholdSeconds, m_writer.state().preferences.idleCheckIntervalSeconds);
    persistPreferences();
    queueTrackingPreferences();
}

void PreferencesController::setLongTimerMinutes(qint64 minutes)
{
    if (!sharedPreferenceChangeAllowed())
        return;
    AppPreferences preferences = m_writer.state().preferences;
    preferences.longTimerMinutes = AppPreferences::clampedLongTimerMinutes(minutes);
    m_writer.setPreferences(std::move(preferences));
    persistPreferences();
    queueTrackingPreferences();
}

std::optional<QString> PreferencesController::trackingPreferencesKey() const
{
    const std::optional<UserSession> session = m_writer.state().authState.session();
    if (!session)
        return std::nullopt;
    return OwnerSettingsKey::trackingPreferences(session->storageOwnerID());
}

SavedTrackingPreferences PreferencesController::savedTrackingPreferences(const QString& key) const
{
    return SavedTrackingPreferencesStore::read(m_services.preferencesStore, key);
}

void PreferencesController::storeTrackingPreferences(const SavedTrackingPreferences& record, const QString& key)
{
    SavedTrackingPreferencesStore::write(m_services.preferencesStore, record, key);
}

void PreferencesController::queueTrackingPreferences()
{
    const std::optional<QString> key = trackingPreferencesKey();
    if (!key)
        return;
    const SavedTrackingPreferences saved = savedTrackingPreferences(*key);
    const SharedTrackingPreferences local {
        m_writer.state().preferences.showTimerSeconds,
        m_writer.state().preferences.idleThresholdSeconds / 60,
        m_writer.state().preferences.longTimerMinutes,
    };
    // A revision made here is a new UUID in lower case; any earlier waiting change is replaced.
    const SharedTrackingPreferencesUpdate pending { saved.revision,
        m_services.uuids.next().toString(QUuid::WithoutBraces).toLower(), local };
    storeTrackingPreferences(SavedTrackingPreferences { saved.revision, pending, local }, *key);
    startTrackingPreferencesSync();
}

void PreferencesController::startTrackingPreferencesSync()
{
    spawn([controller = QPointer<PreferencesController>(this)](
              CancelToken) { return runTrackingPreferencesSync(controller); });
}

QCoro::Task<void> PreferencesController::runTrackingPreferencesSync(QPointer<PreferencesController> controller)
{
    if (controller)
        co_await controller->syncTrackingPreferences();
}

QCoro::Task<void> PreferencesController::syncTrackingPreferences()
{
    if (m_syncingTrackingPreferences || !m_context.canAccessRemoteAPI() || m_writer.state().isOffline)
        co_return;
    const std::optional<QString> key = trackingPreferencesKey();
    // Only the HTTP client knows these operations; an injected interface leaves them alone.
    if (!key || !m_services.httpClient)
        co_return;

    const ResponseContext context = m_context.responseContext();
    m_syncingTrackingPreferences = true;
    const QPointer<PreferencesController> self(this);
    const SavedTrackingPreferences saved = savedTrackingPreferences(*key);

    bool proceed = true;
    if (saved.pending) {
        proceed = co_await sendPendingChange(*key, saved, context);
        if (!self)
            co_return;
    }
    if (proceed) {
        proceed = co_await loadAccountPreferences(*key, context);
        if (!self)
            co_return;
    }
    if (proceed) {
        co_await m_parts.idle.acknowledgeSettledIdle(context);
        if (!self)
            co_return;
    }
    m_syncingTrackingPreferences = false;
}

QCoro::Task<bool> PreferencesController::sendPendingChange(
    QString key, SavedTrackingPreferences saved, ResponseContext context)
{
    const QPointer<PreferencesController> self(this);
    const SharedTrackingPreferencesUpdate update = *saved.pending;
    std::optional<SharedTrackingPreferencesResponse> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_services.httpClient->updateTrackingPreferences(update);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (answer) {
        if (!m_context.isCurrent(context))
            co_return false;
        storeTrackingPreferences({ answer->revision, std::nullopt, answer->preferences }, key);
        co_return true;
    }
    if (isRefusedChange(failure)) {
        if (!m_context.isCurrent(context))
            co_return false;
        // A conflict has its own sentence; a refusal of the values shows the server's.
        const APIError error = *apiErrorOf(failure);
        m_writer.setLastError(error.kind() == APIError::Kind::conflict ? conflictText : error.errorDescription());
        // The local change is given up; the read that follows brings the server's values.
        storeTrackingPreferences({ saved.revision, std::nullopt, saved.preferences }, key);
        co_return true;
    }
    // The change stays stored as it was and is sent again, unchanged, by a later sync.
    if (m_context.isCurrent(context))
        m_writer.setLastError(waitingText + failureDescription(failure));
    co_return false;
}

QCoro::Task<bool> PreferencesController::loadAccountPreferences(QString key, ResponseContext context)
{
    const QPointer<PreferencesController> self(this);
    std::optional<SharedTrackingPreferencesResponse> answer;
    std::exception_ptr failure;
    try {
        answer = co_await m_services.httpClient->trackingPreferences();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return false;
    if (!answer) {
        if (m_context.isCurrent(context))
            m_writer.setLastError(waitingText + failureDescription(failure));
        co_return false;
    }
    if (!m_context.isCurrent(context))
        co_return false;
    storeTrackingPreferences({ answer->revision, std::nullopt, answer->preferences }, key);
    applyAccountPreferences(answer->preferences);
    co_return true;
}

void PreferencesController::applyAccountPreferences(const SharedTrackingPreferences& shared)
{
    // Three changes, each published, with the values as the server has them: the idle monitor
    // keeps its own floor, and loading the stored preferences pulls them into range.
    AppPreferences preferences = m_writer.state().preferences;
    preferences.showTimerSeconds = shared.seconds;
    m_writer.setPreferences(preferences);
    preferences = m_writer.state().preferences;
    preferences.idleThresholdSeconds = secondsOfMinutes(shared.idleMinutes);
    m_writer.setPreferences(preferences);
    preferences = m_writer.state().preferences;
    preferences.longTimerMinutes = shared.longMinutes;
    m_writer.setPreferences(std::move(preferences));
    m_services.idleMonitor.configure(
        m_writer.state().preferences.idleThresholdSeconds, m_writer.state().preferences.idleCheckIntervalSeconds);
    persistPreferences();
    m_parts.ledger.retireStaleIdlePrompt();
}

} // namespace tallyfern
