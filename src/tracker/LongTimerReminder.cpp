#include "LongTimerReminder.h"

#include "Clock.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleMonitor.h"
#include "LongTimerStretch.h"
#include "NotificationCenter.h"
#include "OwnerSettingsKey.h"
#include "SessionContext.h"
#include "Spawn.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <QScopeGuard>
#include <QSettings>
#include <QVariantMap>

#include <algorithm>
#include <limits>

namespace tallyfern {

namespace {

const QString claimStretchField = QStringLiteral("stretch");
const QString claimIDField = QStringLiteral("id");

NotificationRequest longTimerNotification()
{
    return NotificationRequest {
        .identifier = QStringLiteral("tallyfern-long-timer"),
        .title = QStringLiteral("Timer still running"),
        .body
        = QStringLiteral("Open Tallyfern to check your running task. Your timer will continue until you stop it."),
    };
}

// The limit in seconds. Only an unclamped value from the server can be this large; a limit whose
// seconds do not fit 64 bits is held at the largest that does, which no stretch ever reaches.
qint64 limitSeconds(qint64 minutes)
{
    constexpr qint64 largest = std::numeric_limits<qint64>::max();
    return minutes > largest / 60 ? largest : minutes * 60;
}

std::optional<QString> storedString(const QSettings& store, const QString& key)
{
    const QVariant value = store.value(key);
    if (value.typeId() != QMetaType::QString)
        return std::nullopt;
    return value.toString();
}

// The claim id kept for `stretch`, so that a repeated claim of one stretch carries the same id;
// a new one for another stretch or a record that does not read as two texts.
QString claimIDFor(const QSettings& store, const QString& key, const QString& stretch, UuidSource& uuids)
{
    const QVariant stored = store.value(key);
    if (stored.typeId() == QMetaType::QVariantMap) {
        const QVariantMap record = stored.toMap();
        const QVariant storedStretch = record.value(claimStretchField);
        const QVariant storedID = record.value(claimIDField);
        if (storedStretch.typeId() == QMetaType::QString && storedStretch.toString() == stretch
            && storedID.typeId() == QMetaType::QString && !storedID.toString().isEmpty())
            return storedID.toString();
    }
    return uuids.next().toString(QUuid::WithoutBraces).toLower();
}

} // namespace

LongTimerReminder::LongTimerReminder(TrackerStateWriter& writer, SessionContext& context, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_services(services)
{ }

void LongTimerReminder::check()
{
    if (!m_services.observesSystemEvents || m_inFlight || !m_services.publicEdition)
        return;
    const std::optional<UserSession> session = m_writer.state().authState.session();
    if (!session)
        return;
    const Instant now = m_services.clock.now();
    if (!(session->expiresAt > now))
        return;
    if (m_writer.state().offlineNeedsSignIn || !m_writer.state().currentEntry
        || !m_writer.state().currentEntry->isRunning())
        return;
    const std::optional<Instant> stretchStart = LongTimerStretch::start(*m_writer.state().currentEntry);
    if (!stretchStart)
        return;

    const QString owner = session->storageOwnerID();
    const QString stretchKey = LongTimerStretch::key(owner);
    const QString identity = LongTimerStretch::identity(m_writer.state().currentEntry->id, *stretchStart);
    const qint64 minutes = m_writer.state().preferences.longTimerMinutes;
    // The user is busy with idle time or saved time, or away: a reminder would be noise now. Away
    // is judged as the idle monitor judges it, with its floor: a threshold of 0 taken from the
    // server would otherwise count every user as away and silence every reminder.
    const qint64 awayAfterSeconds
        = std::max(m_writer.state().preferences.idleThresholdSeconds, IdleMonitor::kMinimumThresholdSeconds);
    const bool quiet = m_writer.state().idlePrompt || m_writer.state().offlineReview
        || !m_writer.state().savedIdlePrompts.empty() || m_services.idleMonitor.idleSeconds() >= awayAfterSeconds;

    QSettings& store = m_services.preferencesStore;
    if (storedString(store, stretchKey) == identity)
        return;
    if (minutes <= 0 || quiet)
        return;
    if (now.secondsSince(*stretchStart) < double(limitSeconds(minutes)))
        return;

    const QString claimKey = OwnerSettingsKey::longTimerClaim(owner);
    const QString claimID = claimIDFor(store, claimKey, identity, m_services.uuids);
    store.setValue(claimKey, QVariantMap { { claimStretchField, identity }, { claimIDField, claimID } });

    m_inFlight = true;
    LongTimerReminderJob job {
        .context = m_context.responseContext(),
        .entry = *m_writer.state().currentEntry,
        .stretchStart = *stretchStart,
        .claimID = claimID,
        .stretchIdentity = identity,
        .stretchKey = stretchKey,
    };
    spawn([self = QPointer<LongTimerReminder>(this), job = std::move(job)](CancelToken) { return run(self, job); });
}

QCoro::Task<void> LongTimerReminder::run(QPointer<LongTimerReminder> self, LongTimerReminderJob job)
{
    if (!self)
        co_return;
    // Whichever way the task ends, the next check may start another one; a reminder that is gone
    // (with its model) has nothing to clear.
    const auto finished = qScopeGuard([&self] {
        if (self)
            self->m_inFlight = false;
    });

    // Without a notification service nothing could be shown: as if permission were missing.
    NotificationCenter* const center = self->m_services.notifications;
    NotificationSettings settings;
    if (center)
        settings = co_await center->notificationSettings();
    if (!self)
        co_return;
    // Permission is never asked for here; the check repeats at every poll until it is granted.
    if (!self->m_context.isCurrent(job.context) || settings.authorization != NotificationAuthorization::authorized)
        co_return;
    if (!self->m_writer.state().currentEntry || self->m_writer.state().currentEntry->id != job.entry.id
        || self->m_writer.state().idlePrompt || self->m_writer.state().offlineReview)
        co_return;

    if (!self->m_writer.state().isOffline && self->m_services.httpClient) {
        const QString timerID = job.entry.presentationID();
        const TimerReminderClaim claim { .claimId = job.claimID, .stretchStartedAt = job.stretchStart };
        const CancelToken token;
        bool granted = false;
        bool failed = false;
        try {
            granted = co_await self->m_services.httpClient->claimTimerReminder(timerID, claim, token);
        } catch (...) {
            // Nothing is recorded: the next poll claims the same stretch with the same id.
            failed = true;
        }
        if (!self || failed || !self->m_context.isCurrent(job.context))
            co_return;
        if (!granted) {
            // Another of the user's computers reminds about this stretch.
            self->m_services.preferencesStore.setValue(job.stretchKey, job.stretchIdentity);
            co_return;
        }
    }

    // The stretch must still run, and reminders still be wanted, after the wait.
    const TrackerState& state = self->m_writer.state();
    const std::optional<Instant> runningStretch
        = state.currentEntry ? LongTimerStretch::start(*state.currentEntry) : std::nullopt;
    if (runningStretch != job.stretchStart || state.preferences.longTimerMinutes < 1)
        co_return;
    if (state.idlePrompt || state.offlineReview)
        co_return;

    // Recorded first: a notification that cannot be shown is not tried again for this stretch.
    self->m_services.preferencesStore.setValue(job.stretchKey, job.stretchIdentity);
    center->add(longTimerNotification());
}

} // namespace tallyfern
