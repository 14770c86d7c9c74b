#include "TrackerAppModel.h"

#include "CancelToken.h"
#include "Clock.h"
#include "NotificationCenter.h"

#include <algorithm>
#include <chrono>

// The notice that everything saved while offline has synced.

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
