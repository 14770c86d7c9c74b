#include "TrackerAppModel.h"

#include "Clock.h"
#include "FailureDescription.h"
#include "IdleMonitor.h"
#include "LongTimerReminder.h"
#include "OfflineTrackingAPI.h"
#include "UuidSource.h"

#include <algorithm>
#include <cmath>

// Idle time on a running timer becomes one prompt at a time, which the user later keeps, removes
// or moves elsewhere. The prompt is detected from the idle monitor's polls, frozen once when the
// user comes back, saved in the offline store with the offline layer, and retired when it no
// longer fits the running entry.

namespace tallyfern {

namespace {

// Fixed, whatever the idle threshold: an absence this long means the user stepped away, which is
// when the shared preferences are synchronised and, on return, the reconcile loop runs at once.
constexpr qint64 returnBoundarySeconds = 300;

bool awayLong(qint64 idleSeconds)
{
    return idleSeconds >= returnBoundarySeconds;
}

} // namespace

std::optional<IdlePrompt> TrackerAppModel::idlePromptCandidate(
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
    IdlePrompt prompt(m_uuids.next(), entry.id, std::max<qint64>(qint64(std::trunc(span)), 0), at);
    prompt.observedFrom = spanStart;
    prompt.timerVersion = entry.offlineVersion;
    return prompt;
}

void TrackerAppModel::idleThresholdReached(qint64)
{
    if (!m_writer.state().authState.session() || m_writer.state().idlePrompt || m_writer.state().offlineReview
        || !m_writer.state().currentEntry)
        return;
    // The monitor's present reading, not the one it reported: both come from the same poll today,
    // but the reading is the one the prompt will be made from.
    if (!idlePromptCandidate(*m_writer.state().currentEntry, m_idleMonitor.idleSeconds(), m_clock.now()))
        return;
    // Asking marks the entry as prompted, so it is asked only once a prompt will really be made:
    // a timer started during the absence is prompted as soon as its own span is long enough.
    if (m_idleMonitor.shouldPrompt(m_writer.state().currentEntry->id))
        beginIdleReview(m_idleMonitor.idleSeconds(), m_clock.now());
}

void TrackerAppModel::beginIdleReview(qint64 idleSeconds, Instant at)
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

void TrackerAppModel::idleSecondsChanged(qint64 idleSeconds)
{
    const qint64 previous = m_lastObservedIdleSeconds;
    const bool crossed = awayLong(previous) != awayLong(idleSeconds);
    const Instant now = m_clock.now();
    // A smaller reading means input since the last poll: the user came back then.
    if (idleSeconds < previous)
        freezeIdleDecision(now.subtractSeconds(std::max<qint64>(idleSeconds, 0)));
    m_lastObservedIdleSeconds = idleSeconds;
    m_reminder->check();
    if (crossed)
        m_preferences->startTrackingPreferencesSync();
    if (awayLong(previous) && !awayLong(idleSeconds))
        requestImmediateReconcile();
}

std::optional<IdlePrompt> TrackerAppModel::activeIdlePrompt() const
{
    if (m_context->commandsNeedSignIn())
        return std::nullopt;
    if (!m_writer.state().idlePrompt || !m_writer.state().idlePrompt->applies(m_writer.state().currentEntry))
        return std::nullopt;
    return m_writer.state().idlePrompt;
}

void TrackerAppModel::freezeIdleDecision(Instant date)
{
    std::optional<IdlePrompt> prompt = activeIdlePrompt();
    if (!prompt || prompt->returnedAt)
        return;
    prompt->returnedAt = std::max(date, prompt->detectedAt);
    m_writer.setIdlePrompt(prompt);
    persistIdlePrompt(*prompt);
}

void TrackerAppModel::persistIdlePrompt(const IdlePrompt& prompt)
{
    if (!m_offlineLayer)
        return;
    // The store is written on a later turn so that the poll that detected the prompt does not
    // wait for it; a model released before then saves nothing more.
    QMetaObject::invokeMethod(
        this,
        [this, prompt] {
            try {
                m_offlineLayer->rememberIdle(prompt);
            } catch (...) {
                m_writer.setLastError(
                    QStringLiteral("Could not save the idle period: ") + failureDescription(std::current_exception()));
            }
        },
        Qt::QueuedConnection);
}

} // namespace tallyfern
