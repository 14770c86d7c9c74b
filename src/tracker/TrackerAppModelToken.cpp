#include "TrackerAppModel.h"

#include "AuthManager.h"
#include "Clock.h"
#include "HTTPTimeTrackerAPI.h"
#include "OfflineTrackingAPI.h"
#include "UrlOpener.h"
#include "UrlQueryEncoded.h"

#include <QUrl>

// Handing the session to the clients, the session's expiry and the web timesheet.

namespace tallyfern {

namespace {

// From now until `expiresAt` on the boot clock, exact to the nanosecond; none for the past.
std::chrono::nanoseconds delayUntil(Instant expiresAt, Instant now)
{
    if (expiresAt <= now)
        return std::chrono::nanoseconds::zero();
    const qint64 seconds = expiresAt.seconds() - now.seconds();
    if (seconds >= std::chrono::duration_cast<std::chrono::seconds>(Clock::kMaxDelay).count())
        return Clock::kMaxDelay;
    return std::chrono::seconds(seconds) + std::chrono::nanoseconds(expiresAt.nanoseconds() - now.nanoseconds());
}

} // namespace

QCoro::Task<void> TrackerAppModel::syncAccessToken(AuthState state)
{
    const ResponseContext context = m_context->responseContext();
    // A call for a state that has been replaced already changes nothing, not even the expiry.
    if (!(state == m_writer.state().authState))
        co_return;
    scheduleSessionExpiry(state);
    const std::optional<UserSession> session = state.session();

    if (m_offlineLayer) {
        // Saved offline time is kept apart per server and user.
        m_offlineLayer->setOwner(
            session ? std::optional<QString>(session->offlineStorageOwner(m_serverConfiguration)) : std::nullopt,
            context.generation);
        if (!m_context->isCurrent(context))
            co_return;
        m_offlineLayer->setSessionExpired(!session || session->expiresAt <= m_clock.now());
        // The owner's saved picture shows before the first fetch.
        if (const std::optional<TrackerSnapshot> cached = m_offlineLayer->cachedSnapshot()) {
            if (!m_ledger->apply(*cached, context))
                co_return;
            showOfflineStatus(m_offlineLayer->status());
        }
    }

    if (!m_context->isCurrent(context))
        co_return;
    if (m_httpClient)
        m_httpClient->setAccessToken(session ? std::optional<QString>(session->accessToken) : std::nullopt,
            m_diagnosticHistory, session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt);
    if (m_context->isCurrent(context))
        m_context->setOfflineOwnerReady(true);
}

void TrackerAppModel::showOfflineStatus(const OfflineTrackingStatus& status)
{
    setIsOffline(status.offline);
    m_writer.setOfflinePendingCount(status.pending);
    m_writer.setOfflineReview(status.review);
    m_writer.setOfflineEvents(status.events);
    m_writer.setOfflineIdleCount(status.idleCount);
    m_writer.setOfflineNeedsSignIn(status.needsSignIn);
    m_writer.setOfflineSyncMessage(status.syncMessage);
    m_writer.setSavedIdlePrompts(status.idlePrompts);
}

void TrackerAppModel::scheduleSessionExpiry(const AuthState& state)
{
    if (m_sessionExpiryTask)
        m_sessionExpiryTask->cancel();
    const std::optional<UserSession> session = state.session();
    if (!session)
        return;
    const std::chrono::nanoseconds delay = delayUntil(session->expiresAt, m_clock.now());
    m_sessionExpiryTask = spawn(
        [model = QPointer<TrackerAppModel>(this), &clock = m_clock, delay, context = m_context->responseContext(),
            state](CancelToken token) { return expireSessionLater(model, clock, delay, context, state, token); });
}

QCoro::Task<void> TrackerAppModel::expireSessionLater(QPointer<TrackerAppModel> model, Clock& clock,
    std::chrono::nanoseconds delay, ResponseContext context, AuthState state, CancelToken token)
{
    // The boot clock keeps counting while the computer sleeps, so a session that expired during a
    // suspend is noticed on wake.
    try {
        co_await clock.sleep(delay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!model || !model->m_context->isCurrent(context) || !(model->state().authState == state))
        co_return;
    model->m_writer.setOfflineNeedsSignIn(true);
    model->updateEventStreamState();
    if (model->m_offlineLayer)
        model->m_offlineLayer->setSessionExpired(true);
}

void TrackerAppModel::openWebTimesheet()
{
    QUrl address = m_serverConfiguration.fullTimesheetURL();
    if (!address.isValid())
        return;
    if (m_serverConfiguration.isPublicCustomer()) {
        const std::optional<UserSession> session = m_writer.state().authState.session();
        // The workspace goes in as one fully encoded item, so no id can add or change a parameter.
        if (session && session->workspaceID)
            address.setQuery(QStringLiteral("workspace=") + urlQueryEncoded(*session->workspaceID), QUrl::StrictMode);
    }
    // Only a web address of the service itself is handed to the desktop.
    if (!address.isValid() || address.scheme() != QLatin1String("https") || address.host().isEmpty()
        || !address.userInfo().isEmpty())
        return;
    if (m_urlOpener)
        m_urlOpener->open(address);
}

} // namespace tallyfern
