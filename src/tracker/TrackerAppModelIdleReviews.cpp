#include "TrackerAppModel.h"

#include "CancelToken.h"
#include "FailureDescription.h"
#include "HTTPTimeTrackerAPI.h"
#include "OfflineTrackingAPI.h"
#include "SavedIdleReview.h"
#include "TimeTrackerDateCodec.h"

#include <algorithm>

// The saved-time review: loading the entry a saved idle period belongs to, and closing a review by
// keeping or dismissing it. Closing a review only forgets the saved prompt; it never changes
// recorded time.

namespace tallyfern {

namespace {

const QString reconnectText = QStringLiteral("Reconnect to load this saved entry.");
const QString accountChangedText = QStringLiteral("Your account changed. Reopen the review.");

} // namespace

QCoro::Task<TrackerAppModel::IdleReviewEntry> TrackerAppModel::entryForIdleReview(IdlePrompt prompt)
{
    // Like every command, this one ends with a sentence instead of throwing: the review shows it.
    try {
        co_return co_await loadIdleReviewEntry(std::move(prompt));
    } catch (...) {
        co_return failureDescription(std::current_exception());
    }
}

QCoro::Task<TimeEntry> TrackerAppModel::loadIdleReviewEntry(IdlePrompt prompt)
{
    if (m_context->commandsNeedSignIn() || m_writer.state().isOffline)
        throw APIError::validation(reconnectText);
    const ResponseContext context = m_context->responseContext();
    const std::optional<UserSession> session = m_writer.state().authState.session();

    // An injected interface, or no session to ask the server for: the week's entries are all there is.
    if (!m_httpClient || !session) {
        if (!m_context->isCurrent(context))
            throw APIError::validation(accountChangedText);
        co_return SavedIdleReview::entry(prompt, m_writer.state().weekEntries);
    }

    const QPointer<TrackerAppModel> self(this);
    const QString userID = session->userID;
    const QString entryID = prompt.entryID;
    const std::optional<TimeEntry> saved = co_await m_httpClient->reviewEntry(entryID);
    // Nobody is left to show the entry to.
    if (!self)
        throw Cancelled();
    if (saved) {
        if (!m_context->isCurrent(context))
            throw APIError::validation(accountChangedText);
        co_return *saved;
    }

    // The server knows no entry by that id any more: the timer's entries on the idle period's work
    // dates, which are two when the period crosses midnight in the organisation's zone.
    const QTimeZone zone = m_writer.state().organizationTimeSettings.timeZone();
    const QString from = TimeTrackerDateCodec::workDateString(prompt.idleStart(), zone);
    const QString to = TimeTrackerDateCodec::workDateString(prompt.idleEnd(), zone);
    const std::vector<TimeEntry> entries = co_await m_httpClient->reviewEntries(from, to, userID);
    if (!self)
        throw Cancelled();
    if (!m_context->isCurrent(context))
        throw APIError::validation(accountChangedText);
    co_return SavedIdleReview::entry(prompt, entries);
}

QCoro::Task<void> TrackerAppModel::keepReviewedIdle(IdlePrompt prompt)
{
    if (!m_edits->canEditTime() || m_writer.state().isActionBusy)
        co_return;
    co_await removeSavedIdleReview(prompt);
}

QCoro::Task<void> TrackerAppModel::dismissSavedIdleReview(IdlePrompt prompt)
{
    // Unlike keeping, dismissing corrects nothing: it works offline and while saved time waits.
    if (m_context->commandsNeedSignIn())
        co_return;
    if (m_writer.state().isActionBusy)
        co_return;
    // The prompt being decided on now is closed by that decision, not from the saved reviews.
    if (m_writer.state().idlePrompt && m_writer.state().idlePrompt->id == prompt.id)
        co_return;
    co_await removeSavedIdleReview(prompt);
}

QCoro::Task<void> TrackerAppModel::removeSavedIdleReview(IdlePrompt prompt)
{
    const ResponseContext context = m_context->responseContext();
    if (m_offlineLayer) {
        // A prompt that stays stored stays listed, so that the review can be closed again later.
        try {
            m_offlineLayer->dismissReviewedIdle(prompt.id);
        } catch (...) {
            if (m_context->isCurrent(context))
                m_writer.setLastError(failureDescription(std::current_exception()));
            co_return;
        }
    }
    if (!m_context->isCurrent(context))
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

} // namespace tallyfern
