#include "TrackerAppModel.h"

#include "CancelToken.h"
#include "Clock.h"
#include "NotificationCenter.h"

#include <algorithm>
#include <chrono>

// Applying the server's tracker state, and the notice that everything saved while offline has
// synced.

namespace tallyfern {

namespace {

constexpr std::chrono::seconds reconnectionNoticeDuration { 6 };

NotificationRequest reconnectionNotification()
{
    return NotificationRequest {
        .identifier = QStringLiteral("tallyfern-reconnected"),
        .title = QStringLiteral("Tallyfern is back online"),
        .body = QStringLiteral("All saved time has synced."),
    };
}

} // namespace

bool TrackerAppModel::apply(const TrackerSnapshot& snapshot, const ResponseContext& context)
{
    if (!m_context->isCurrent(context))
        return false;
    if (snapshot.current)
        m_writer.setCurrentEntry(snapshot.current);
    m_writer.setTodayEntries(snapshot.todayEntries);
    m_writer.setWeekEntries(snapshot.weekEntries);
    // The placeholder of a start still waiting for the server stays until the server shows it.
    if (!snapshot.current && !isPendingStart())
        m_writer.setCurrentEntry(std::nullopt);
    if (m_writer.state().pendingStopEntryID
        && (!snapshot.current || snapshot.current->id != *m_writer.state().pendingStopEntryID)) {
        // A copy: clearing the marker destroys the stored id.
        const QString stoppedID = *m_writer.state().pendingStopEntryID;
        clearPendingStop(stoppedID);
    }
    if (snapshot.organizationTimeSettings)
        m_writer.setOrganizationTimeSettings(*snapshot.organizationTimeSettings);
    m_writer.setTodayWorkDate(snapshot.todayWorkDate);
    m_writer.setWeekStartWorkDate(snapshot.weekStartWorkDate);
    m_writer.setWeekEndWorkDate(snapshot.weekEndWorkDate);
    retireStaleIdlePrompt();

    std::vector<Assignment> assignments = snapshot.assignments;
    std::stable_sort(assignments.begin(), assignments.end(), &Assignment::sort);
    m_writer.setAssignments(std::move(assignments));

    if (m_writer.state().selectedAssignment) {
        const auto offered = std::find_if(m_writer.state().assignments.begin(), m_writer.state().assignments.end(),
            [&](const Assignment& assignment) { return assignment.id == m_writer.state().selectedAssignment->id; });
        // A selection the server no longer offers is kept: the user chose it.
        if (offered != m_writer.state().assignments.end())
            m_writer.setSelectedAssignment(*offered);
    } else {
        m_writer.setSelectedAssignment(m_writer.state().assignments.empty()
                ? std::nullopt
                : std::optional<Assignment>(m_writer.state().assignments.front()));
    }
    return true;
}

void TrackerAppModel::updateReconnectionNotice(const OfflineTrackingStatus& status)
{
    if (status.offline) {
        // A hide task still running finds the notice hidden already.
        m_awaitingOfflineRecovery = true;
        m_writer.setShowReconnectionNotice(false);
        return;
    }
    const bool everythingSynced = status.pending == 0 && status.idleCount == 0 && !status.needsSignIn && !status.review
        && !status.syncMessage && m_writer.state().queueState.pending.empty()
        && m_writer.state().queueState.conflicts.empty();
    if (!m_awaitingOfflineRecovery || !everythingSynced)
        return;

    m_awaitingOfflineRecovery = false;
    m_writer.setShowReconnectionNotice(true);
    notifyReconnectionIfAllowed();
    if (m_reconnectionNoticeTask)
        m_reconnectionNoticeTask->cancel();
    m_reconnectionNoticeTask = spawn([model = QPointer<TrackerAppModel>(this), &clock = m_clock](CancelToken token) {
        return hideReconnectionNoticeLater(model, clock, token);
    });
}

void TrackerAppModel::notifyReconnectionIfAllowed()
{
    if (!m_observesSystemEvents || !m_publicEdition || !m_notifications)
        return;
    // The centre is only known to outlive the model, so the answer is used only while the model
    // exists; it changes nothing of the model's state.
    spawn([model = QPointer<TrackerAppModel>(this), center = m_notifications](CancelToken) -> QCoro::Task<void> {
        if (!model)
            co_return;
        const NotificationSettings settings = co_await center->notificationSettings();
        if (!model || settings.authorization != NotificationAuthorization::authorized)
            co_return;
        center->add(reconnectionNotification());
    });
}

QCoro::Task<void> TrackerAppModel::hideReconnectionNoticeLater(
    QPointer<TrackerAppModel> model, Clock& clock, CancelToken token)
{
    // A newer notice cancels this task; its own task hides it later.
    try {
        co_await clock.sleep(reconnectionNoticeDuration, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (model)
        model->m_writer.setShowReconnectionNotice(false);
}

} // namespace tallyfern
