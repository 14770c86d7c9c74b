#include "IdleCoordinator.h"

#include "BusyScope.h"
#include "CancelToken.h"
#include "Clock.h"
#include "EntryEdits.h"
#include "EntryLedger.h"
#include "FailureDescription.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleDecision.h"
#include "IdleMonitor.h"
#include "JsonCoders.h"
#include "LogCategories.h"
#include "LongTimerReminder.h"
#include "LongTimerStretch.h"
#include "OfflineTrackingAPI.h"
#include "ReconcileLoop.h"
#include "SavedActions.h"
#include "SavedIdleReview.h"
#include "SessionContext.h"
#include "SyncEngine.h"
#include "TimeTrackerAPI.h"
#include "TimeTrackerDateCodec.h"
#include "TimerReminderState.h"
#include "TrackerStateWriter.h"
#include "UuidSource.h"

#include <QPointer>
#include <QSettings>

#include <algorithm>
#include <cmath>
#include <variant>

// Idle time on a running timer becomes one prompt at a time, which the user later keeps, removes
// or moves elsewhere. The prompt is detected from the idle monitor's polls, frozen once when the
// user comes back, saved in the offline store with the offline layer, and retired when it no
// longer fits the running entry.
//
// The user's decision on the active prompt goes to the server like an edit of recorded time: only
// while nothing saved waits to be synchronised, checked again against a fresh server state, sent
// with its queued action's id as the idempotency key, and kept for replay or reported when the
// call fails.
//
// The saved-time review loads the entry a saved idle period belongs to, and closes a review by
// keeping or dismissing it. Closing a review only forgets the saved prompt; it never changes
// recorded time.

namespace tallyfern {

namespace {

const QString idleReviewText = QStringLiteral("Idle review could not sync: ");
const QString editBlockedText = QStringLiteral("Connect and sync saved time before editing time.");
const QString reconnectText = QStringLiteral("Reconnect to load this saved entry.");
const QString accountChangedText = QStringLiteral("Your account changed. Reopen the review.");

// Fixed, whatever the idle threshold: an absence this long means the user stepped away, which is
// when the shared preferences are synchronised and, on return, the reconcile loop runs at once.
constexpr qint64 returnBoundarySeconds = 300;

bool awayLong(qint64 idleSeconds)
{
    return idleSeconds >= returnBoundarySeconds;
}

} // namespace

IdleCoordinator::IdleCoordinator(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, Parts parts, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_parts(parts)
    , m_services(services)
{ }

std::optional<IdlePrompt> IdleCoordinator::idlePromptCandidate(
    const TimeEntry& entry, qint64 idleSeconds, Instant at) const
{
    const std::optional<Instant> stretchStart = entry.idleSegmentStartedAt();
    if (!stretchStart)
        return std::nullopt;
    // Idle time from before the open stretch began belongs to no timer of this entry.
    const Instant lastInput = at.subtractSeconds(idleSeconds);
    const Instant spanStart = std::max(lastInput, *stretchStart);
    const double span = at.secondsSince(spanStart);
    if (span < double(m_writer.state().preferences.idleThresholdSeconds))
        return std::nullopt;
    // The span is at most the clamped distance of two instants in the supported years, so it fits.
    IdlePrompt prompt(m_services.uuids.next(), entry.id, std::max<qint64>(qint64(std::trunc(span)), 0), at);
    prompt.observedFrom = spanStart;
    prompt.timerVersion = entry.offlineVersion;
    return prompt;
}

void IdleCoordinator::idleThresholdReached(qint64)
{
    if (!m_writer.state().authState.session() || m_writer.state().idlePrompt || m_writer.state().offlineReview
        || !m_writer.state().currentEntry)
        return;
    IdleMonitor& monitor = m_services.idleMonitor;
    // The monitor's present reading, not the one it reported: both come from the same poll today,
    // but the reading is the one the prompt will be made from.
    if (!idlePromptCandidate(*m_writer.state().currentEntry, monitor.idleSeconds(), m_services.clock.now()))
        return;
    // Asking marks the entry as prompted, so it is asked only once a prompt will really be made:
    // a timer started during the absence is prompted as soon as its own span is long enough.
    if (monitor.shouldPrompt(m_writer.state().currentEntry->id))
        beginIdleReview(monitor.idleSeconds(), m_services.clock.now());
}

void IdleCoordinator::beginIdleReview(qint64 idleSeconds, Instant at)
{
    if (!m_writer.state().authState.session() || m_writer.state().idlePrompt || m_writer.state().offlineReview)
        return;
    if (!m_writer.state().currentEntry || !m_writer.state().currentEntry->isRunning())
        return;
    std::optional<IdlePrompt> prompt = idlePromptCandidate(*m_writer.state().currentEntry, idleSeconds, at);
    if (!prompt)
        return;
    m_writer.setIdlePrompt(prompt);
    persistIdlePrompt(*prompt);
}

void IdleCoordinator::idleSecondsChanged(qint64 idleSeconds)
{
    const qint64 previous = m_lastObservedIdleSeconds;
    const bool crossed = awayLong(previous) != awayLong(idleSeconds);
    const Instant now = m_services.clock.now();
    // A smaller reading means input since the last poll: the user came back then.
    if (idleSeconds < previous)
        freezeIdleDecision(now.subtractSeconds(std::max<qint64>(idleSeconds, 0)));
    m_lastObservedIdleSeconds = idleSeconds;
    m_parts.reminder.check();
    if (crossed)
        emit awayChanged();
    if (awayLong(previous) && !awayLong(idleSeconds))
        emit cameBack();
}

std::optional<IdlePrompt> IdleCoordinator::activeIdlePrompt() const
{
    if (m_context.commandsNeedSignIn())
        return std::nullopt;
    if (!m_writer.state().idlePrompt || !m_writer.state().idlePrompt->applies(m_writer.state().currentEntry))
        return std::nullopt;
    return m_writer.state().idlePrompt;
}

void IdleCoordinator::freezeIdleDecision(Instant date)
{
    std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt || prompt->returnedAt)
        return;
    prompt->returnedAt = std::max(date, prompt->detectedAt);
    m_writer.setIdlePrompt(prompt);
    persistIdlePrompt(*prompt);
}

void IdleCoordinator::persistIdlePrompt(const IdlePrompt& prompt)
{
    if (!m_services.offlineLayer)
        return;
    // The store is written on a later turn so that the poll that detected the prompt does not
    // wait for it; a model released before then saves nothing more.
    QMetaObject::invokeMethod(
        this,
        [this, prompt] {
            try {
                m_services.offlineLayer->rememberIdle(prompt);
            } catch (...) {
                m_writer.setLastError(
                    QStringLiteral("Could not save the idle period: ") + failureDescription(std::current_exception()));
            }
        },
        Qt::QueuedConnection);
}

QCoro::Task<void> IdleCoordinator::resolveIdle(
    IdleResolution resolution, bool stopTimer, std::optional<Assignment> replacement)
{
    if (m_writer.state().isResolvingIdle || m_writer.state().isActionBusy)
        co_return;
    const QPointer<IdleCoordinator> self(this);
    const BusyScope resolving(*this, m_writer, &TrackerStateWriter::setIsResolvingIdle);

    // The sign-in test comes second on purpose: an expired session is told to sync first.
    if (!m_parts.edits.canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return;
    }
    if (m_context.commandsNeedSignIn()) {
        m_writer.setLastError(QStringLiteral("Sign in before resolving idle time."));
        co_return;
    }
    freezeIdleDecision(m_services.clock.now());
    const std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt)
        co_return;

    // The decision is checked against the server's state of now, not the one it was made on.
    const ResponseContext refreshContext = m_context.responseContext();
    co_await m_parts.sync.refresh(refreshContext);
    if (!self)
        co_return;
    if (!m_parts.edits.canEditTime()) {
        m_writer.setLastError(editBlockedText);
        co_return;
    }
    const std::optional<IdlePrompt> stillActive = activeIdlePrompt();
    if (!stillActive || stillActive->id != prompt->id || !m_writer.state().currentEntry)
        co_return;
    // The entry as it was before the call: its open stretch is the one the decision settles.
    const TimeEntry entry = *m_writer.state().currentEntry;
    std::variant<IdleResolutionRequest, IdleDecisionRefusal> decided = idleResolutionRequest(
        *prompt, entry, resolution, stopTimer, replacement, m_services.clock.now(), !m_context.fixed().hasCustomAPI);
    if (const IdleDecisionRefusal* refusal = std::get_if<IdleDecisionRefusal>(&decided)) {
        m_writer.setLastError(refusal->message);
        if (refusal->reviewedPrompt)
            m_writer.setIdlePrompt(refusal->reviewedPrompt);
        co_return;
    }
    co_await sendDecision(entry, std::get<IdleResolutionRequest>(std::move(decided)));
}

QCoro::Task<void> IdleCoordinator::sendDecision(TimeEntry entry, IdleResolutionRequest request)
{
    const ResponseContext context = m_context.responseContext();
    const std::optional<QueuedAction> action = m_savedActions.record(
        ActionKind::idleResolution, [&](const JsonEncoder& encoder) { return encoder.encode(request); }, entry.id);
    if (!action)
        co_return;
    // Another command began while the state was refreshed.
    if (m_writer.state().isActionBusy)
        co_return;
    const QPointer<IdleCoordinator> self(this);
    const BusyScope busy(*this, m_writer, &TrackerStateWriter::setIsActionBusy);
    m_context.countCommand();

    const std::optional<SentAction> sent = co_await m_savedActions.send(*action, context,
        [&](QString key) { return SavedActions::entryAnswer(m_services.api.resolveIdle(request, std::move(key))); });
    if (!self || !sent)
        co_return;
    if (!sent->answered) {
        dropPromptAfterFailure(*sent, entry, request, context);
        co_return;
    }
    if (!m_ledger.apply(*sent->entry, context))
        co_return;
    settleDecision(entry);
    // The saved copies of the settled period go now, from the layer when the decision went past
    // it and from what the model shows: otherwise the band would call the answered period saved
    // time to review until some later refresh.
    forgetSettledIdlePrompts(entry.id, request);
}

void IdleCoordinator::dropPromptAfterFailure(const SentAction& sent, const TimeEntry& entry,
    const IdleResolutionRequest& request, const ResponseContext& context)
{
    // The prompt goes whether or not the decision was saved for replay (the failure reporting told
    // the user which).
    const std::optional<APIError> error = apiErrorOf(sent.failure);
    if (!error || !error->isTransient() || !m_context.isCurrent(context))
        return;
    m_writer.setIdlePrompt(std::nullopt);
    m_services.idleMonitor.resetPrompt(entry.id);
    // The stored copy goes too: the next refresh would show it again, a prompt that can be neither
    // answered nor dismissed while the decision waits, and answered a second time once it has gone
    // out.
    if (sent.kept)
        forgetSettledIdlePrompts(entry.id, request);
}

void IdleCoordinator::settleDecision(const TimeEntry& entry)
{
    // The decision settles the current stretch: no long-running reminder follows for it.
    if (const std::optional<UserSession> session = m_writer.state().authState.session()) {
        if (const std::optional<Instant> stretchStart = LongTimerStretch::start(entry)) {
            m_services.preferencesStore.setValue(
                LongTimerStretch::key(session->storageOwnerID()), LongTimerStretch::identity(entry.id, *stretchStart));
        }
    }
    m_writer.setIdlePrompt(std::nullopt);
    // A later idle period of the same entry may prompt again.
    m_services.idleMonitor.resetPrompt(entry.id);
    m_writer.setLastError(std::nullopt);
}

void IdleCoordinator::forgetSettledIdlePrompts(const QString& entryID, const IdleResolutionRequest& decision)
{
    OfflineTrackingAPI* const layer = m_services.offlineLayer;
    // Saved prompts are the offline layer's: without it there are none.
    if (!layer)
        return;
    const auto settled = [&](const IdlePrompt& prompt) {
        return (prompt.entryID == entryID || prompt.entryID == decision.entryID)
            && (!decision.idleEndedAt || prompt.idleStart() < *decision.idleEndedAt);
    };
    for (const IdlePrompt& saved : layer->status().idlePrompts) {
        if (!settled(saved))
            continue;
        try {
            layer->dismissReviewedIdle(saved.id);
        } catch (...) {
            // The store cannot be sealed now. The prompt stays saved: it cannot be answered while
            // its decision waits, and a replayed decision forgets it again.
            if (const std::optional<QByteArray> kind = loggableFailureKind(std::current_exception()))
                qCWarning(lcIdle) << "A settled idle prompt could not be forgotten:" << *kind;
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

QCoro::Task<IdleReviewEntry> IdleCoordinator::entryForIdleReview(IdlePrompt prompt)
{
    // Like every command, this one ends with a sentence instead of throwing: the review shows it.
    try {
        co_return co_await loadIdleReviewEntry(std::move(prompt));
    } catch (...) {
        co_return failureDescription(std::current_exception());
    }
}

QCoro::Task<TimeEntry> IdleCoordinator::loadIdleReviewEntry(IdlePrompt prompt)
{
    if (m_context.commandsNeedSignIn() || m_writer.state().isOffline)
        throw APIError::validation(reconnectText);
    const ResponseContext context = m_context.responseContext();
    const std::optional<UserSession> session = m_writer.state().authState.session();
    HTTPTimeTrackerAPI* const client = m_services.httpClient;

    // An injected interface, or no session to ask the server for: the week's entries are all there is.
    if (!client || !session) {
        if (!m_context.isCurrent(context))
            throw APIError::validation(accountChangedText);
        co_return SavedIdleReview::entry(prompt, m_writer.state().weekEntries);
    }

    const QPointer<IdleCoordinator> self(this);
    const QString userID = session->userID;
    const QString entryID = prompt.entryID;
    const std::optional<TimeEntry> saved = co_await client->reviewEntry(entryID);
    // Nobody is left to show the entry to.
    if (!self)
        throw Cancelled();
    if (saved) {
        if (!m_context.isCurrent(context))
            throw APIError::validation(accountChangedText);
        co_return *saved;
    }

    // The server knows no entry by that id any more: the timer's entries on the idle period's work
    // dates, which are two when the period crosses midnight in the organisation's zone.
    const QTimeZone zone = m_writer.state().organizationTimeSettings.timeZone();
    const QString from = TimeTrackerDateCodec::workDateString(prompt.idleStart(), zone);
    const QString to = TimeTrackerDateCodec::workDateString(prompt.idleEnd(), zone);
    const std::vector<TimeEntry> entries = co_await client->reviewEntries(from, to, userID);
    if (!self)
        throw Cancelled();
    if (!m_context.isCurrent(context))
        throw APIError::validation(accountChangedText);
    co_return SavedIdleReview::entry(prompt, entries);
}

QCoro::Task<void> IdleCoordinator::keepReviewedIdle(IdlePrompt prompt)
{
    if (!m_parts.edits.canEditTime() || m_writer.state().isActionBusy)
        co_return;
    co_await removeSavedIdleReview(prompt);
}

QCoro::Task<void> IdleCoordinator::dismissSavedIdleReview(IdlePrompt prompt)
{
    // Unlike keeping, dismissing corrects nothing: it works offline and while saved time waits.
    if (m_context.commandsNeedSignIn())
        co_return;
    if (m_writer.state().isActionBusy)
        co_return;
    // The prompt being decided on now is closed by that decision, not from the saved reviews.
    if (m_writer.state().idlePrompt && m_writer.state().idlePrompt->id == prompt.id)
        co_return;
    co_await removeSavedIdleReview(prompt);
}

QCoro::Task<void> IdleCoordinator::removeSavedIdleReview(IdlePrompt prompt)
{
    const ResponseContext context = m_context.responseContext();
    if (m_services.offlineLayer) {
        // A prompt that stays stored stays listed, so that the review can be closed again later.
        try {
            m_services.offlineLayer->dismissReviewedIdle(prompt.id);
        } catch (...) {
            if (m_context.isCurrent(context))
                m_writer.setLastError(failureDescription(std::current_exception()));
            co_return;
        }
    }
    if (!m_context.isCurrent(context))
        co_return;
    std::vector<IdlePrompt> remaining = m_writer.state().savedIdlePrompts;
    std::erase_if(remaining, [&](const IdlePrompt& saved) { return saved.id == prompt.id; });
    const qint64 count = qint64(remaining.size());
    m_writer.setSavedIdlePrompts(std::move(remaining));
    m_writer.setOfflineIdleCount(count);
    if (m_writer.state().idlePrompt && m_writer.state().idlePrompt->id == prompt.id)
        m_writer.setIdlePrompt(std::nullopt);
    m_writer.setLastError(std::nullopt);
}

QCoro::Task<void> IdleCoordinator::acknowledgeSettledIdle(ResponseContext context)
{
    const std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt)
        co_return;
    const std::optional<QString> timerID = prompt->reminderTimerID(m_writer.state().currentEntry);
    if (!timerID || !m_services.httpClient)
        co_return;

    const QPointer<IdleCoordinator> self(this);
    // The user may decide on the prompt here while the server is asked: only the same prompt is
    // dropped, and only a failure about it is shown.
    const auto stillShown = [this, &prompt] {
        const std::optional<IdlePrompt> active = activeIdlePrompt();
        return active && active->id == prompt->id;
    };

    std::optional<TimerReminderState> state;
    std::exception_ptr failure;
    try {
        state = co_await m_services.httpClient->timerReminderState(*timerID);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self)
        co_return;
    if (!state) {
        if (m_context.isCurrent(context) && stillShown())
            m_writer.setLastError(idleReviewText + failureDescription(failure));
        co_return;
    }
    if (!m_context.isCurrent(context) || !stillShown())
        co_return;
    // Reviewed through the very start of the idle period counts as reviewed.
    if (!state->reviewedThrough || *state->reviewedThrough < prompt->idleStart())
        co_return;

    if (m_services.offlineLayer) {
        try {
            m_services.offlineLayer->dismissAcknowledgedIdle(prompt->entryID);
        } catch (...) {
            if (m_context.isCurrent(context) && stillShown())
                m_writer.setLastError(idleReviewText + failureDescription(std::current_exception()));
            co_return;
        }
        if (!m_context.isCurrent(context) || !stillShown())
            co_return;
    }

    m_writer.setIdlePrompt(std::nullopt);
    std::vector<IdlePrompt> remaining = m_writer.state().savedIdlePrompts;
    std::erase_if(remaining, [&](const IdlePrompt& saved) { return saved.entryID == prompt->entryID; });
    m_writer.setSavedIdlePrompts(std::move(remaining));
    m_writer.setOfflineIdleCount(qint64(m_writer.state().savedIdlePrompts.size()));
}

} // namespace tallyfern
