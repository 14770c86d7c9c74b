#include "TrackerAppModel.h"

#include "CancelToken.h"
#include "Clock.h"

#include <chrono>
#include <type_traits>
#include <variant>

// The model's side of the live event stream: when it may run, starting and stopping it, and what
// each of its notifications does. Events carry nothing the model applies; they only cause a
// refresh shortly after the last of a burst.

namespace tallyfern {

namespace {

constexpr std::chrono::milliseconds kEventRefreshDelay { 300 };

} // namespace

bool TrackerAppModel::shouldRunEventStream() const
{
    // A refused stream waits for a refresh that really reached the server, or a new session.
    if (m_eventStreamRefused)
        return false;
    if (m_offlineLayer && !m_context->offlineOwnerReady())
        return false;
    if (!m_context->authConfigurationIsCompatible())
        return false;
    if (!shouldAccessRemoteAPI(m_hasCustomAPI, m_writer.state().authState))
        return false;
    if (const std::optional<UserSession> session = m_writer.state().authState.session();
        session && session->isExpired(m_clock.now()))
        return false;
    if (m_writer.state().offlineNeedsSignIn)
        return false;
    return !m_loop->isPaused();
}

void TrackerAppModel::updateEventStreamState()
{
    if (!m_eventStreamClient)
        return;
    if (!shouldRunEventStream()) {
        stopEventStream();
        return;
    }
    if (m_eventStreamClient->isRunning())
        return;
    m_eventStreamClient->start([model = QPointer<TrackerAppModel>(this)](const EventStreamClient::Notification& note) {
        if (model)
            model->handleEventStream(note);
    });
}

void TrackerAppModel::handleEventStream(const EventStreamClient::Notification& notification)
{
    using Notification = EventStreamClient::Notification;
    std::visit(
        [this](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Notification::Connected>) {
                m_writer.setIsStreamConnected(true);
                if (value.reconnect) {
                    // A reconnection means the network came back, whatever the monitor saw.
                    spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) -> QCoro::Task<void> {
                        if (model)
                            co_await model->networkChanged(true);
                    });
                    scheduleEventRefresh();
                }
                rescheduleReconcileLoop();
            } else if constexpr (std::is_same_v<Case, Notification::Event>) {
                std::visit(
                    [this](const auto& event) {
                        using Event = std::decay_t<decltype(event)>;
                        if constexpr (std::is_same_v<Event,
                                          TrackerStreamEvent::
                                              Timer> || std::is_same_v<Event, TrackerStreamEvent::Entry>) {
                            // Another user's change (seen by a manager, say) leaves this view as it is.
                            const std::optional<UserSession> session = m_writer.state().authState.session();
                            if (!event.userID || !session || *event.userID == session->userID)
                                scheduleEventRefresh();
                        } else if constexpr (std::is_same_v<Event, TrackerStreamEvent::Assignments>) {
                            scheduleEventRefresh();
                        }
                    },
                    value.event.value);
            } else if constexpr (std::is_same_v<Case, Notification::Unauthorized>) {
                m_writer.setIsStreamConnected(false);
                m_eventStreamRefused = true;
                m_eventStreamRefusalAnswered = false;
                rescheduleReconcileLoop();
                // The refresh finds out what the server thinks of the session; a refusal there
                // signs the user out.
                spawn([model = QPointer<TrackerAppModel>(this)](CancelToken) -> QCoro::Task<void> {
                    if (!model)
                        co_return;
                    const ResponseContext context = model->m_context->responseContext();
                    co_await model->refresh(context);
                });
            } else {
                m_writer.setIsStreamConnected(false);
                rescheduleReconcileLoop();
            }
        },
        notification.value);
}

void TrackerAppModel::scheduleEventRefresh()
{
    if (m_eventRefreshTask)
        m_eventRefreshTask->cancel();
    m_eventRefreshTask = spawn([model = QPointer<TrackerAppModel>(this), &clock = m_clock](
                                   CancelToken token) { return runEventRefresh(model, clock, std::move(token)); });
}

QCoro::Task<void> TrackerAppModel::runEventRefresh(QPointer<TrackerAppModel> model, Clock& clock, CancelToken token)
{
    try {
        co_await clock.sleep(kEventRefreshDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (token.isCancelled() || !model)
        co_return;
    // Cleared before refreshing, so that an event during the refresh starts a new wait instead of
    // cancelling this one.
    model->m_eventRefreshTask.reset();
    if (model->state().isSyncing) {
        // The running refresh may have fetched before the event: join it, then fetch once more.
        const ResponseContext joined = model->m_context->responseContext();
        co_await model->refresh(joined);
        if (!model)
            co_return;
    }
    const ResponseContext context = model->m_context->responseContext();
    co_await model->refresh(context);
}

void TrackerAppModel::stopEventStream()
{
    if (m_eventRefreshTask)
        m_eventRefreshTask->cancel();
    m_eventRefreshTask.reset();
    if (!m_eventStreamClient)
        return;
    if (!m_eventStreamClient->isRunning() && !m_writer.state().isStreamConnected)
        return;
    m_eventStreamClient->stop();
    if (m_writer.state().isStreamConnected) {
        m_writer.setIsStreamConnected(false);
        rescheduleReconcileLoop();
    }
}

} // namespace tallyfern
