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
    if (!isCurrent(context))
        return false;
    if (snapshot.current)
        setCurrentEntry(snapshot.current);
    setTodayEntries(snapshot.todayEntries);
    setWeekEntries(snapshot.weekEntries);
    // The placeholder of a start still waiting for the server stays until the server shows it.
    if (!snapshot.current && !isPendingStart())
        setCurrentEntry(std::nullopt);
    if (m_pendingStopEntryID && (!snapshot.current || snapshot.current->id != *m_pendingStopEntryID)) {
        // A copy: clearing the marker destroys the stored id.
        const QString stoppedID = *m_pendingStopEntryID;
        clearPendingStop(stoppedID);
    }
    if (snapshot.organizationTimeSettings)
        setOrganizationTimeSettings(*snapshot.organizationTimeSettings);
    setTodayWorkDate(snapshot.todayWorkDate);
    setWeekStartWorkDate(snapshot.weekStartWorkDate);
    setWeekEndWorkDate(snapshot.weekEndWorkDate);
    retireStaleIdlePrompt();

    std::vector<Assignment> assignments = snapshot.assignments;
    std::stable_sort(assignments.begin(), assignments.end(), &Assignment::sort);
    setAssignments(std::move(assignments));

    if (m_selectedAssignment) {
        const auto offered = std::find_if(m_assignments.begin(), m_assignments.end(),
            [&](const Assignment& assignment) { return assignment.id == m_selectedAssignment->id; });
        // A selection the server no longer offers is kept: the user chose it.
        if (offered != m_assignments.end())
            setSelectedAssignment(*offered);
    } else {
        setSelectedAssignment(m_assignments.empty() ? std::nullopt : std::optional<Assignment>(m_assignments.front()));
    }
    return true;
}

void TrackerAppModel::updateReconnectionNotice(const OfflineTrackingStatus& status)
{
    if (status.offline) {
        // A hide task still running finds the notice hidden already.
        m_awaitingOfflineRecovery = true;
        setShowReconnectionNotice(false);
        return;
    }
    const bool everythingSynced = status.pending == 0 && status.idleCount == 0 && !status.needsSignIn && !status.review
        && !status.syncMessage && m_queueState.pending.empty() && m_queueState.conflicts.empty();
    if (!m_awaitingOfflineRecovery || !everythingSynced)
        return;

    m_awaitingOfflineRecovery = false;
    setShowReconnectionNotice(true);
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
        model->setShowReconnectionNotice(false);
}

} // namespace tallyfern
