#include "TrackerAppModel.h"

#include "FailureDescription.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleMonitor.h"
#include "OfflineTrackingAPI.h"

#include <QtNumeric>

#include <algorithm>
#include <exception>
#include <limits>

// The account-wide tracking preferences kept in step with the server: a waiting local change is
// sent with the revision it was based on, the server's values are then loaded into the local
// preferences, and an idle prompt that the user settled on another computer is dropped here.

namespace tallyfern {

namespace {

const QString waitingText = QStringLiteral("Tracking preferences are waiting to sync: ");
const QString conflictText = QStringLiteral("Preferences changed on another client. The latest settings are loaded.");
const QString idleReviewText = QStringLiteral("Idle review could not sync: ");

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

QCoro::Task<void> TrackerAppModel::syncTrackingPreferences()
{
    if (m_syncingTrackingPreferences || !canAccessRemoteAPI() || m_writer.state().isOffline)
        co_return;
    const std::optional<QString> key = trackingPreferencesKey();
    // Only the HTTP client knows these operations; an injected interface leaves them alone.
    if (!key || !m_httpClient)
        co_return;

    const ResponseContext context = m_context->responseContext();
    m_syncingTrackingPreferences = true;
    const QPointer<TrackerAppModel> self(this);
    const SavedTrackingPreferences saved = savedTrackingPreferences(*key);

    bool proceed = true;
    if (saved.pending) {
        const SharedTrackingPreferencesUpdate update = *saved.pending;
        std::optional<SharedTrackingPreferencesResponse> answer;
        std::exception_ptr failure;
        try {
            answer = co_await m_httpClient->updateTrackingPreferences(update);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (answer) {
            proceed = m_context->isCurrent(context);
            if (proceed)
                storeTrackingPreferences({ answer->revision, std::nullopt, answer->preferences }, *key);
        } else if (isRefusedChange(failure)) {
            proceed = m_context->isCurrent(context);
            if (proceed) {
                // A conflict has its own sentence; a refusal of the values shows the server's.
                const APIError error = *apiErrorOf(failure);
                m_writer.setLastError(
                    error.kind() == APIError::Kind::conflict ? conflictText : error.errorDescription());
                // The local change is given up; the read below brings the server's values.
                storeTrackingPreferences({ saved.revision, std::nullopt, saved.preferences }, *key);
            }
        } else {
            // The change stays stored as it was and is sent again, unchanged, by a later sync.
            if (m_context->isCurrent(context))
                m_writer.setLastError(waitingText + failureDescription(failure));
            proceed = false;
        }
    }

    if (proceed) {
        std::optional<SharedTrackingPreferencesResponse> answer;
        std::exception_ptr failure;
        try {
            answer = co_await m_httpClient->trackingPreferences();
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self)
            co_return;
        if (!answer) {
            if (m_context->isCurrent(context))
                m_writer.setLastError(waitingText + failureDescription(failure));
            proceed = false;
        } else if (!m_context->isCurrent(context)) {
            proceed = false;
        } else {
            const SharedTrackingPreferences& shared = answer->preferences;
            storeTrackingPreferences({ answer->revision, std::nullopt, shared }, *key);
            // Three changes, each published, with the values as the server has them: the idle
            // monitor keeps its own floor, and loading the stored preferences pulls them into range.
            AppPreferences preferences = m_writer.state().preferences;
            preferences.showTimerSeconds = shared.seconds;
            m_writer.setPreferences(preferences);
            preferences = m_writer.state().preferences;
            preferences.idleThresholdSeconds = secondsOfMinutes(shared.idleMinutes);
            m_writer.setPreferences(preferences);
            preferences = m_writer.state().preferences;
            preferences.longTimerMinutes = shared.longMinutes;
            m_writer.setPreferences(std::move(preferences));
            m_idleMonitor.configure(m_writer.state().preferences.idleThresholdSeconds,
                m_writer.state().preferences.idleCheckIntervalSeconds);
            persistPreferences();
            m_ledger->retireStaleIdlePrompt();
        }
    }

    if (proceed) {
        co_await acknowledgeSettledIdle(context);
        if (!self)
            co_return;
    }
    m_syncingTrackingPreferences = false;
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
