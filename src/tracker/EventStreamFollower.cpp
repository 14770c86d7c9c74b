#include "EventStreamFollower.h"

#include "Clock.h"
#include "ReadinessRules.h"
#include "SessionContext.h"
#include "SyncEngine.h"
#include "TrackerStateWriter.h"

#include <chrono>
#include <type_traits>
#include <variant>

namespace tallyfern {

namespace {

constexpr std::chrono::milliseconds kEventRefreshDelay { 300 };

} // namespace

EventStreamFollower::EventStreamFollower(
    TrackerStateWriter& writer, SessionContext& context, Parts parts, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_parts(parts)
    , m_services(services)
{ }

EventStreamFollower::~EventStreamFollower()
{
    // The debounced refresh holds its follower weakly; its sleep ends now, so that it finds the
    // follower gone at once.
    if (m_eventRefreshTask)
        m_eventRefreshTask->cancel();
}

bool EventStreamFollower::shouldRunEventStream(bool loopPaused) const
{
    // A refused stream waits for a refresh that really reached the server, or a new session.
    if (m_eventStreamRefused)
        return false;
    if (m_context.fixed().usesOfflineTrackingLayer && !m_context.offlineOwnerReady())
        return false;
    if (!m_context.authConfigurationIsCompatible())
        return false;
    if (!ReadinessRules::shouldAccessRemoteAPI(m_context.fixed().hasCustomAPI, m_writer.state().authState))
        return false;
    if (const std::optional<UserSession> session = m_writer.state().authState.session();
        session && session->isExpired(m_services.clock.now()))
        return false;
    if (m_writer.state().offlineNeedsSignIn)
        return false;
    return !loopPaused;
}

void EventStreamFollower::updateEventStreamState(bool loopPaused)
{
    EventStreamClient* const client = m_services.client;
    if (!client)
        return;
    if (!shouldRunEventStream(loopPaused)) {
        stopEventStream();
        return;
    }
    if (client->isRunning())
        return;
    client->start([self = QPointer<EventStreamFollower>(this)](const EventStreamClient::Notification& note) {
        if (self)
            self->handleEventStream(note);
    });
}

void EventStreamFollower::handleEventStream(const EventStreamClient::Notification& notification)
{
    using Notification = EventStreamClient::Notification;
    std::visit(
        [this](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, Notification::Connected>) {
                m_writer.setIsStreamConnected(true);
                if (value.reconnect) {
                    emit streamReconnected();
                    scheduleEventRefresh();
                }
                emit connectionChanged();
            } else if constexpr (std::is_same_v<Case, Notification::Event>) {
                handleEvent(value.event);
            } else if constexpr (std::is_same_v<Case, Notification::Unauthorized>) {
                m_writer.setIsStreamConnected(false);
                m_eventStreamRefused = true;
                m_eventStreamRefusalAnswered = false;
                emit connectionChanged();
                // The refresh finds out what the server thinks of the session; a refusal there
                // signs the user out.
                spawn([self = QPointer<EventStreamFollower>(this)](CancelToken) -> QCoro::Task<void> {
                    if (!self)
                        co_return;
                    const ResponseContext context = self->m_context.responseContext();
                    co_await self->m_parts.sync.refresh(context);
                });
            } else {
                m_writer.setIsStreamConnected(false);
                emit connectionChanged();
            }
        },
        notification.value);
}

void EventStreamFollower::handleEvent(const TrackerStreamEvent& event)
{
    std::visit(
        [this](const auto& value) {
            using Event = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Event,
                              TrackerStreamEvent::Timer> || std::is_same_v<Event, TrackerStreamEvent::Entry>) {
                // Another user's change (seen by a manager, say) leaves this view as it is.
                const std::optional<UserSession> session = m_writer.state().authState.session();
                if (!value.userID || !session || *value.userID == session->userID)
                    scheduleEventRefresh();
            } else if constexpr (std::is_same_v<Event, TrackerStreamEvent::Assignments>) {
                scheduleEventRefresh();
            }
        },
        event.value);
}

void EventStreamFollower::scheduleEventRefresh()
{
    if (m_eventRefreshTask)
        m_eventRefreshTask->cancel();
    m_eventRefreshTask = spawn([self = QPointer<EventStreamFollower>(this), &clock = m_services.clock](
                                   CancelToken token) { return runEventRefresh(self, clock, std::move(token)); });
}

QCoro::Task<void> EventStreamFollower::runEventRefresh(
    QPointer<EventStreamFollower> self, Clock& clock, CancelToken token)
{
    try {
        co_await clock.sleep(kEventRefreshDelay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (token.isCancelled() || !self)
        co_return;
    // Cleared before refreshing, so that an event during the refresh starts a new wait instead of
    // cancelling this one.
    self->m_eventRefreshTask.reset();
    if (self->m_writer.state().isSyncing) {
        // The running refresh may have fetched before the event: join it, then fetch once more.
        const ResponseContext joined = self->m_context.responseContext();
        co_await self->m_parts.sync.refresh(joined);
        if (!self)
            co_return;
    }
    const ResponseContext context = self->m_context.responseContext();
    co_await self->m_parts.sync.refresh(context);
}

void EventStreamFollower::stopEventStream()
{
    if (m_eventRefreshTask)
        m_eventRefreshTask->cancel();
    m_eventRefreshTask.reset();
    EventStreamClient* const client = m_services.client;
    if (!client)
        return;
    if (!client->isRunning() && !m_writer.state().isStreamConnected)
        return;
    client->stop();
    if (m_writer.state().isStreamConnected) {
        m_writer.setIsStreamConnected(false);
        emit connectionChanged();
    }
}

void EventStreamFollower::noteServerReached()
{
    if (!m_eventStreamRefused)
        return;
    // The refresh the refusal itself asked for only finds out whether the session still holds;
    // the stream is tried again after a later one, so that a server that takes the session but
    // refuses the stream is asked again at the pace of the reconcile loop, not round trip after
    // round trip.
    if (!m_eventStreamRefusalAnswered) {
        m_eventStreamRefusalAnswered = true;
        return;
    }
    forgetRefusal();
}

void EventStreamFollower::forgetRefusal()
{
    m_eventStreamRefused = false;
    m_eventStreamRefusalAnswered = false;
}

} // namespace tallyfern
