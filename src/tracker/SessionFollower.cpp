#include "SessionFollower.h"

#include "AuthManager.h"
#include "CancelToken.h"
#include "Clock.h"
#include "EntryLedger.h"
#include "EventLoopTurn.h"
#include "HTTPTimeTrackerAPI.h"
#include "IdleMonitor.h"
#include "OfflineTrackingAPI.h"
#include "ReconcileCoordinator.h"
#include "SavedActions.h"
#include "ServerConfiguration.h"
#include "SessionContext.h"
#include "SyncEngine.h"
#include "TrackerSnapshot.h"
#include "TrackerStateWriter.h"

namespace tallyfern {

namespace {

const QString incompatibleConfigurationText
    = QStringLiteral("This sign-in configuration does not match the app server.");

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

SessionFollower::SessionFollower(TrackerStateWriter& writer, SessionContext& context, EntryLedger& ledger,
    SavedActions& savedActions, Parts parts, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_ledger(ledger)
    , m_savedActions(savedActions)
    , m_parts(parts)
    , m_services(std::move(services))
{ }

SessionFollower::~SessionFollower()
{
    if (m_sessionExpiryTask)
        m_sessionExpiryTask->cancel();
}

void SessionFollower::follow(const AuthState& state)
{
    // A model whose session manager belongs to another server never follows it.
    if (!m_context.authConfigurationIsCompatible())
        return;
    // Overtaken while it was queued; the newer value is on its way.
    if (!(state == m_services.auth.state()))
        return;

    const bool unchanged = m_writer.state().authState == state;
    const bool ownerChanged = storageOwnerOf(m_writer.state().authState) != storageOwnerOf(state);
    if (ownerChanged)
        m_parts.sync.resetSyncFailures();
    m_writer.setAuthState(state);

    if (!unchanged) {
        m_context.setOfflineOwnerReady(false);
        m_writer.resetOwnerView(OwnerViewPart::session);
        m_services.idleMonitor.resetPrompt();
        m_parts.reconciliation.stopEventStream();
    }

    const bool previousOwnersDataGoes = !state.session() || ownerChanged;
    // An injected tracking interface keeps what it shows: it is not the user's saved picture.
    if (previousOwnersDataGoes && !m_context.fixed().hasCustomAPI)
        forgetPreviousOwner();
    if (previousOwnersDataGoes) {
        m_writer.setPendingStartActionID(std::nullopt);
        m_writer.setPendingStopEntryID(std::nullopt);
        m_ledger.forgetPendingStopDate();
        m_ledger.dropPendingStartPlaceholder();
    }

    const ResponseContext context = unchanged ? m_context.responseContext() : m_context.invalidate();
    spawn([self = QPointer<SessionFollower>(this), context, state, changed = !unchanged](
              CancelToken) { return followSignInChange(self, context, state, changed); });
}

void SessionFollower::forgetPreviousOwner()
{
    m_parts.sync.forgetRecovery();
    m_writer.resetOwnerView(OwnerViewPart::ownersData);
}

QCoro::Task<void> SessionFollower::followSignInChange(
    QPointer<SessionFollower> self, ResponseContext context, AuthState state, bool changed)
{
    if (!self || !self->m_context.isCurrent(context))
        co_return;
    co_await self->m_savedActions.updateQueueState(context);
    if (!self || !self->m_context.isCurrent(context))
        co_return;
    co_await self->syncAccessToken(state);
    if (!self || !self->m_context.isCurrent(context))
        co_return;
    self->m_parts.reconciliation.updateEventStreamState();
    if (!changed || !state.session())
        co_return;
    // Saved actions are not replayed beside a running command.
    if (self->m_writer.state().isActionBusy)
        co_await self->m_parts.sync.refresh(context);
    else
        co_await self->m_parts.reconciliation.reconcileNow(context);
}

QCoro::Task<void> SessionFollower::syncAccessToken(AuthState state)
{
    const ResponseContext context = m_context.responseContext();
    // A call for a state that has been replaced already changes nothing, not even the expiry.
    if (!(state == m_writer.state().authState))
        co_return;
    scheduleSessionExpiry(state);
    const std::optional<UserSession> session = state.session();

    if (OfflineTrackingAPI* const layer = m_services.offlineLayer) {
        // Saved offline time is kept apart per server and user.
        layer->setOwner(session ? std::optional<QString>(session->offlineStorageOwner(m_services.serverConfiguration))
                                : std::nullopt,
            context.generation);
        if (!m_context.isCurrent(context))
            co_return;
        layer->setSessionExpired(!session || session->expiresAt <= m_services.clock.now());
        // The owner's saved picture shows before the first fetch.
        if (const std::optional<TrackerSnapshot> cached = layer->cachedSnapshot()) {
            if (!m_ledger.apply(*cached, context))
                co_return;
            m_parts.sync.showOfflineStatus(layer->status());
        }
    }

    if (!m_context.isCurrent(context))
        co_return;
    if (m_services.httpClient)
        m_services.httpClient->setAccessToken(session ? std::optional<QString>(session->accessToken) : std::nullopt,
            m_services.diagnosticHistory, session ? std::optional<QString>(session->storageOwnerID()) : std::nullopt);
    if (m_context.isCurrent(context))
        m_context.setOfflineOwnerReady(true);
}

void SessionFollower::scheduleSessionExpiry(const AuthState& state)
{
    if (m_sessionExpiryTask)
        m_sessionExpiryTask->cancel();
    const std::optional<UserSession> session = state.session();
    if (!session)
        return;
    const std::chrono::nanoseconds delay = delayUntil(session->expiresAt, m_services.clock.now());
    m_sessionExpiryTask = spawn([self = QPointer<SessionFollower>(this), &clock = m_services.clock, delay,
                                    context = m_context.responseContext(), state](CancelToken token) {
        return expireSessionLater(self, clock, delay, context, state, token);
    });
}

QCoro::Task<void> SessionFollower::expireSessionLater(QPointer<SessionFollower> self, Clock& clock,
    std::chrono::nanoseconds delay, ResponseContext context, AuthState state, CancelToken token)
{
    // The boot clock keeps counting while the computer sleeps, so a session that expired during a
    // suspend is noticed on wake.
    try {
        co_await clock.sleep(delay, token);
    } catch (const Cancelled&) {
        co_return;
    }
    if (!self || !self->m_context.isCurrent(context) || !(self->m_writer.state().authState == state))
        co_return;
    self->m_writer.setOfflineNeedsSignIn(true);
    self->m_parts.reconciliation.updateEventStreamState();
    if (self->m_services.offlineLayer)
        self->m_services.offlineLayer->setSessionExpired(true);
}

QCoro::Task<void> SessionFollower::waitForAuthStatePropagation()
{
    const QPointer<SessionFollower> self(this);
    for (int iteration = 0; iteration < 100; ++iteration) {
        if (m_writer.state().authState == m_services.auth.state()) {
            co_await nextEventLoopTurn();
            if (!self)
                co_return;
            if (m_writer.state().authState == m_services.auth.state())
                co_return;
        }
        // Never cancelled by anyone: a cancellation would only shorten the bound, so it is ignored.
        try {
            co_await m_services.clock.sleep(std::chrono::milliseconds(1));
        } catch (const Cancelled&) { }
        if (!self)
            co_return;
    }
}

QCoro::Task<void> SessionFollower::signIn()
{
    if (!m_context.authConfigurationIsCompatible()) {
        m_writer.setLastError(incompatibleConfigurationText);
        co_return;
    }
    m_context.invalidate();
    const QPointer<SessionFollower> self(this);
    co_await m_services.auth.signIn(false);
    if (!self)
        co_return;
    co_await waitForAuthStatePropagation();
}

QCoro::Task<void> SessionFollower::signOut()
{
    if (!m_context.authConfigurationIsCompatible()) {
        m_writer.setLastError(incompatibleConfigurationText);
        co_return;
    }
    m_context.invalidate();
    const QPointer<SessionFollower> self(this);
    const SignOutResult result = co_await m_services.auth.signOut();
    if (!self)
        co_return;
    co_await waitForAuthStatePropagation();
    if (!self)
        co_return;
    co_await syncAccessToken(m_services.auth.state());
    if (!self)
        co_return;
    m_writer.setPendingStartActionID(std::nullopt);
    m_ledger.dropPendingStartPlaceholder();
    co_await m_savedActions.updateQueueState(std::nullopt);
    if (!self)
        co_return;
    switch (result) {
    case SignOutResult::serverConfirmed:
        m_writer.setLastError(std::nullopt);
        break;
    case SignOutResult::localOnly:
        m_writer.setLastError(QStringLiteral(
            "Signed out on this computer. The server could not be reached, so its session will expire normally."));
        break;
    case SignOutResult::failed:
        m_writer.setLastError(QStringLiteral("Could not clear the saved sign-in session. Try signing out again."));
        break;
    }
}

std::optional<QString> SessionFollower::workspaceSwitchBlockReason() const
{
    if (!m_context.offlineOwnerReady())
        return QStringLiteral("Wait for your workspace to load.");
    const TrackerState& state = m_writer.state();
    if (state.isActionBusy || state.isSyncing)
        return QStringLiteral("Wait for the current action to finish.");
    // A timer whose stop waits for the server is presented ended and does not block.
    if (const std::optional<TimeEntry> current = m_ledger.presentedCurrentEntry(); current && current->isRunning())
        return QStringLiteral("Stop your timer before switching workspaces.");
    if (state.isOffline || state.offlineNeedsSignIn)
        return QStringLiteral("Reconnect before switching workspaces.");
    // Unlike editing, a switch also waits for recorded conflicts and saved idle periods, but not
    // for the offline layer's status sentence.
    if (state.offlinePendingCount > 0 || state.offlineReview || state.offlineIdleCount > 0
        || !state.queueState.pending.empty() || !state.queueState.conflicts.empty())
        return QStringLiteral("Sync or review your saved time before switching workspaces.");
    return std::nullopt;
}

QCoro::Task<void> SessionFollower::switchWorkspace()
{
    // Only on a server of public customers, and only from a session of this server.
    if (!m_services.serverConfiguration.isPublicCustomer() || !m_writer.state().authState.is<AuthState::SignedIn>()
        || !m_context.authConfigurationIsCompatible())
        co_return;
    if (const std::optional<QString> reason = workspaceSwitchBlockReason()) {
        m_writer.setLastError(*reason);
        co_return;
    }
    // Whatever of the old session is still on its way is dropped when it arrives.
    m_context.invalidate();
    const QPointer<SessionFollower> self(this);
    co_await m_services.auth.signIn(true);
    if (!self)
        co_return;
    // What a new session sets off (owner change, token hand-over, refresh) is the sign-in
    // follow-up's work, not this command's.
    co_await waitForAuthStatePropagation();
}

} // namespace tallyfern
