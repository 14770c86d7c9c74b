#include "TrackerAppModel.h"

#include "BusyScope.h"
#include "Clock.h"
#include "FailureDescription.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleMonitor.h"
#include "IdleRequestInterval.h"
#include "IdleResolutionRequest.h"
#include "JsonCoders.h"
#include "LongTimerStretch.h"
#include "OfflineTrackingAPI.h"
#include "TimeTrackerAPI.h"

#include <QLoggingCategory>
#include <QSettings>

// The user's decision on the active idle prompt goes to the server like an edit of recorded time:
// only while nothing saved waits to be synchronised, checked again against a fresh server state,
// sent with its queued action's id as the idempotency key, and kept for replay or reported when
// the call fails. A prompt the user settled on another computer is dropped here as well, as the last
// step of a preference sync.

namespace tallyfern {

namespace {

Q_LOGGING_CATEGORY(idleResolutionLog, "tallyfern.idle")

const QString editBlockedText = QStringLiteral("Connect and sync saved time before editing time.");
const QString idleReviewText = QStringLiteral("Idle review could not sync: ");

} // namespace

QCoro::Task<void> TrackerAppModel::resolveIdle(
    IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement)
{
    if (m_writer.state().isResolvingIdle || m_writer.state().isActionBusy)
        co_return;
    const QPointer<TrackerAppModel> self(this);
    const BusyScope resolving(*this, m_writer, &TrackerStateWriter::setIsResolvingIdle);

    // The sign-in test comes second on purpose: an expired session is told to sync first.
    if (!m_edits->canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return;
    }
    if (m_context->commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before resolving idle time."));
        co_return;
    }
    freezeIdleDecision(m_clock.now());
    const std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt)
        co_return;

    // The decision is checked against the server's state of now, not the one it was made on.
    const ResponseContext refreshContext = m_context->responseContext();
    co_await refresh(refreshContext);
    if (!self)
        co_return;
    if (!m_edits->canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return;
    }
    const std::optional<IdlePrompt> stillActive = activeIdlePrompt();
    if (!stillActive || stillActive->id != prompt->id || !m_writer.state().currentEntry)
        co_return;
    // The entry as it was before the call: its open stretch is the one the decision settles.
    const TimeEntry entry = *m_writer.state().currentEntry;

    if (prompt->timerVersion && entry.offlineVersion != prompt->timerVersion) {
        m_writer.setLastError(
            QStringLiteral("The timer changed elsewhere. Review the updated task before correcting idle time."));
        // Only shown: a later attempt compares against the version the user has now seen.
        IdlePrompt reviewed = *prompt;
        reviewed.timerVersion = entry.offlineVersion;
        m_writer.setIdlePrompt(reviewed);
        co_return;
    }
    if (resolution == IdleResolution::reassign && !replacement) {
        m_writer.setLastError(QStringLiteral("Choose the assignment for the idle time first."));
        co_return;
    }

    std::optional<IdleRequestInterval> interval;
    try {
        interval.emplace(prompt->idleStart(), prompt->returnedAt.value_or(m_clock.now()));
    } catch (...) {
        interval.reset();
    }
    if (!interval || interval->seconds <= 0) {
        m_writer.setLastError(QStringLiteral("This idle period is too short to correct. Refresh and review again."));
        co_return;
    }

    IdleResolutionRequest request(entry.presentationID(), interval->seconds, resolution);
    if (resolution == IdleResolution::reassign) {
        request.replacementProjectID = replacement->projectID;
        request.replacementTaskID = replacement->taskID;
    }
    request.expectedVersion = entry.offlineVersion;
    request.idleStartedAt = interval->start;
    request.idleEndedAt = interval->end;
    request.stopTimer = stopTimer;

    // The server matches the decision to the version of the timer; only an injected interface
    // may go without one.
    if (!m_hasCustomAPI && !entry.offlineVersion) {
        m_writer.setLastError(QStringLiteral("Refresh to load the current timer before reviewing idle time."));
        co_return;
    }

    const ResponseContext context = m_context->responseContext();
    const std::optional<QueuedAction> recorded = m_savedActions->record(
        ActionKind::idleResolution, [&](const JsonEncoder& encoder) { return encoder.encode(request); }, entry.id);
    if (!recorded)
        co_return;
    const QueuedAction action = *recorded;
    // Another command began while the state was refreshed.
    if (m_writer.state().isActionBusy)
        co_return;
    m_writer.setIsActionBusy(true);
    m_context->countCommand();

    const QString key = action.idempotencyKey();
    std::optional<TimeEntry> resolved;
    std::exception_ptr failure;
    try {
        resolved = co_await m_api->resolveIdle(request, key);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;

    if (failure) {
        const bool kept = co_await m_savedActions->queueOrReport(action, failure, context);
        if (!self)
            co_return;
        // After a passing failure the prompt goes whether or not the decision was saved for
        // replay (the failure reporting told the user which), so the period is not sent twice.
        const std::optional<APIError> error = apiErrorOf(failure);
        if (error && error->isTransient() && m_context->isCurrent(context)) {
            m_writer.setIdlePrompt(std::nullopt);
            m_idleMonitor.resetPrompt(entry.id);
            // The stored copy goes too: the next refresh would show it again, a prompt that can be
            // neither answered nor dismissed while the decision waits, and answered a second time
            // once it has gone out.
            if (kept)
                forgetSettledIdlePrompts(entry.id, request);
        }
        m_writer.setIsActionBusy(false);
        co_return;
    }

    if (!m_ledger->apply(*resolved, context)) {
        m_writer.setIsActionBusy(false);
        co_return;
    }
    // The decision settles the current stretch: no long-running reminder follows for it.
    if (const std::optional<UserSession> session = m_writer.state().authState.session()) {
        if (const std::optional<Instant> stretchStart = LongTimerStretch::start(entry)) {
            m_preferencesStore->setValue(
                LongTimerStretch::key(session->storageOwnerID()), LongTimerStretch::identity(entry.id, *stretchStart));
        }
    }
    m_writer.setIdlePrompt(std::nullopt);
    // A later idle period of the same entry may prompt again.
    m_idleMonitor.resetPrompt(entry.id);
    m_writer.setLastError(std::nullopt);
    m_writer.setIsActionBusy(false);
}

void TrackerAppModel::forgetSettledIdlePrompts(const QString& entryID, const IdleResolutionRequest& decision)
{
    // Saved prompts are the offline layer's: without it there are none.
    if (!m_offlineLayer)
        return;
    const auto settled = [&](const IdlePrompt& prompt) {
        return (prompt.entryID == entryID || prompt.entryID == decision.entryID)
            && (!decision.idleEndedAt || prompt.idleStart() < *decision.idleEndedAt);
    };
    for (const IdlePrompt& saved : m_offlineLayer->status().idlePrompts) {
        if (!settled(saved))
            continue;
        try {
            m_offlineLayer->dismissReviewedIdle(saved.id);
        } catch (...) {
            // The store cannot be sealed now. The prompt stays saved: it cannot be answered while
            // its decision waits, and a replayed decision forgets it again.
            if (const std::optional<QByteArray> kind = loggableFailureKind(std::current_exception()))
                qCWarning(idleResolutionLog) << "A settled idle prompt could not be forgotten:" << *kind;
        }
    }
    std::vector<IdlePrompt> remaining = m_writer.state().savedIdlePrompts;
    std::erase_if(remaining, settled);
    const qint64 count = qint64(remaining.size());
    m_writer.setSavedIdlePrompts(std::move(remaining));
    m_writer.setOfflineIdleCount(count);
    if (m_writer.state().idlePrompt && settled(*m_writer.state().idlePrompt))
        m_writer.setIdlePrompt(std::nullopt);
}

QCoro::Task<void> TrackerAppModel::acknowledgeSettledIdle(ResponseContext context)
{
    const std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt)
        co_return;
    const std::optional<QString> timerID = prompt->reminderTimerID(m_writer.state().currentEntry);
    if (!timerID || !m_httpClient)
        co_return;

    const QPointer<TrackerAppModel> self(this);
    // The user may decide on the prompt here while the server is asked: only the same prompt is
    // dropped, and only a failure about it is shown.
    const auto stillShown = [this, &prompt] {
        const std::optional<IdlePrompt> active = activeIdlePrompt();
        return active && active->id == prompt->id;
    };

    std::optional<TimerReminderState> state;
    std::exception_ptr failure;
    try {
        state = co_await m_httpClient->timerReminderState(*timerID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!state) {
        if (m_context->isCurrent(context) && stillShown())
            m_writer.setLastError(idleReviewText + failureDescription(failure));
        co_return;
    }
    if (!m_context->isCurrent(context) || !stillShown())
        co_return;
    // Reviewed through the very start of the idle period counts as reviewed.
    if (!state->reviewedThrough || *state->reviewedThrough < prompt->idleStart())
        co_return;

    if (m_offlineLayer) {
        try {
            m_offlineLayer->dismissAcknowledgedIdle(prompt->entryID);
        } catch (...) {
            if (m_context->isCurrent(context) && stillShown())
                m_writer.setLastError(idleReviewText + failureDescription(std::current_exception()));
            co_return;
        }
        if (!m_context->isCurrent(context) || !stillShown())
            co_return;
    }

    m_writer.setIdlePrompt(std::nullopt);
    std::vector<IdlePrompt> remaining = m_writer.state().savedIdlePrompts;
    std::erase_if(remaining, [&](const IdlePrompt& saved) { return saved.entryID == prompt->entryID; });
    m_writer.setSavedIdlePrompts(std::move(remaining));
    m_writer.setOfflineIdleCount(qint64(m_writer.state().savedIdlePrompts.size()));
}

} // namespace tallyfern
