#include "AuthManager.h"

#include "LogCategories.h"

#include "AuthorizationClient.h"
#include "AuthorizationError.h"
#include "Clock.h"
#include "KeychainTokenStore.h"
#include "KeychainTokenStoreError.h"
#include "ServerDeployment.h"
#include "SessionRevoking.h"
#include "TokenStoring.h"

#include <QtDebug>

#include <utility>

namespace tallyfern {

namespace {

// The text a failed sign-in shows: the sentence of our own errors, the description of any other.
QString describeSignInFailure(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const AuthorizationError& error) {
        return error.errorDescription();
    } catch (const KeychainTokenStoreError& error) {
        return error.errorDescription();
    } catch (const Cancelled&) {
        return AuthorizationError::cancelled().errorDescription();
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("Sign-in failed.");
    }
}

} // namespace

AuthManager::AuthManager(OAuthConfiguration configuration, TokenStoring& tokenStore,
    AuthorizationClient& authorizationClient, SessionRevoking& sessionRevoker, const Clock& clock,
    bool allowExpiredOfflineIdentity, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_tokenStore(tokenStore)
    , m_authorizationClient(authorizationClient)
    , m_sessionRevoker(&sessionRevoker)
{
    // Runs on by itself; restored() tells when it has ended.
    restoreSavedSession(&clock, allowExpiredOfflineIdentity);
}

AuthManager::AuthManager(OAuthConfiguration configuration, TokenStoring& tokenStore,
    AuthorizationClient& authorizationClient, const Clock& clock, bool allowExpiredOfflineIdentity, QObject* parent)
    : QObject(parent)
    , m_configuration(std::move(configuration))
    , m_tokenStore(tokenStore)
    , m_authorizationClient(authorizationClient)
    , m_sessionRevoker(dynamic_cast<SessionRevoking*>(&authorizationClient))
{
    restoreSavedSession(&clock, allowExpiredOfflineIdentity);
}

AuthManager::~AuthManager()
{
    m_lifetime.cancel();
    if (m_waitingSignIn) {
        m_waitingSignIn->task.cancel();
        m_waitingSignIn->settled.complete();
    }
    for (const CancellableWait::Completer& waiter : m_restoreWaiters)
        waiter.complete();
}

QString AuthManager::savedSessionService(const OAuthConfiguration& configuration, const ServerDeployment& deployment)
{
    if (const auto& server = configuration.serverConfiguration())
        return KeychainTokenStore::serviceFor(*server);
    return deployment.productionAppIdentifier;
}

QCoro::Task<void> AuthManager::restoreSavedSession(const Clock* clock, bool allowExpiredOfflineIdentity)
{
    m_restoring = true;
    const QPointer<AuthManager> self(this);
    std::optional<UserSession> saved;
    try {
        saved = co_await m_tokenStore.load();
    } catch (...) {
        // The user simply starts signed out; the item stays for a later sign-in to overwrite.
        if (const auto kind = loggableFailureKind(std::current_exception()))
            qCWarning(lcAuth, "The saved sign-in session could not be read: %s", kind->constData());
    }
    if (!self)
        co_return;
    m_restoring = false;
    for (const CancellableWait::Completer& waiter : std::exchange(m_restoreWaiters, {}))
        waiter.complete();
    if (!saved || !m_restoreCounts)
        co_return;
    if (!allowExpiredOfflineIdentity && saved->isExpired(clock->now()))
        co_return;
    if (m_configuration.isPublicCustomer() && !saved->hasWorkspace())
        co_return;
    setState(AuthState::signedIn(std::move(*saved)));
}

QCoro::Task<void> AuthManager::restored()
{
    if (!m_restoring)
        co_return;
    CancellableWait done { CancelToken() };
    m_restoreWaiters.push_back(done.completer());
    co_await done;
}

QCoro::Task<void> AuthManager::signIn(bool selectWorkspace)
{
    if (m_isSigningOut || m_state.is<AuthState::SignOutFailed>())
        co_return;
    m_restoreCounts = false;

    AuthState previousState = m_state;
    if (auto superseded = abandonWaitingSignIn())
        previousState = std::move(superseded->previousState);

    const quint64 generation = ++m_signInGeneration;
    CancellableWait settled { CancelToken() };
    const QPointer<AuthManager> self(this);
    AuthorizationClient* const client = &m_authorizationClient;
    const OAuthConfiguration configuration = m_configuration.withSelectWorkspace(selectWorkspace);
    // In place before the state is published, so that an observer may already cancel it.
    m_waitingSignIn = WaitingSignIn { generation, selectWorkspace, std::move(previousState),
        spawn([self, client, configuration, generation](
                  CancelToken token) { return runSignIn(self, client, configuration, generation, std::move(token)); }),
        settled.completer() };
    setState(AuthState::authorizing());

    // Nothing of this object is touched after the wait: it may be gone by then.
    co_await settled;
}

QCoro::Task<void> AuthManager::runSignIn(QPointer<AuthManager> manager, AuthorizationClient* client,
    OAuthConfiguration configuration, quint64 generation, CancelToken token)
{
    if (!manager)
        co_return;
    SignInResult result;
    // Cancelled before it started (the program quits, say): the browser is never opened, and the
    // sign-in still ends as cancelled, or it would wait for ever. One this manager abandoned has
    // ended already and has no say.
    if (token.isCancelled()) {
        result = std::make_exception_ptr(Cancelled());
    } else {
        try {
            result = co_await client->authorize(std::move(configuration), token);
        } catch (...) {
            result = std::current_exception();
        }
    }
    if (manager)
        co_await manager->finishSignIn(generation, std::move(result));
}

std::optional<AuthManager::WaitingSignIn> AuthManager::abandonWaitingSignIn()
{
    std::optional<WaitingSignIn> waiting = std::exchange(m_waitingSignIn, std::nullopt);
    if (waiting) {
        waiting->task.cancel();
        waiting->settled.complete();
    }
    return waiting;
}

QCoro::Task<void> AuthManager::finishSignIn(quint64 generation, SignInResult result)
{
    // A sign-in that was cancelled, superseded or ended by a sign-out has no say any more.
    if (!m_waitingSignIn || m_waitingSignIn->generation != generation)
        co_return;
    std::optional<UserSession> session;
    std::exception_ptr failure;
    try {
        if (const auto* failed = std::get_if<std::exception_ptr>(&result))
            std::rethrow_exception(*failed);
        session = std::get<UserSession>(std::move(result));
        if (m_configuration.isPublicCustomer() && !session->hasWorkspace())
            throw AuthorizationError::workspaceRequired();
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure) {
        // The sign-in still waits while its session is saved: a sign-out, a cancel or a newer
        // sign-in meanwhile has the last word (a sign-out's erase comes after this save).
        const QPointer<AuthManager> self(this);
        try {
            co_await m_tokenStore.save(*session);
        } catch (...) {
            failure = std::current_exception();
        }
        if (!self || !m_waitingSignIn || m_waitingSignIn->generation != generation)
            co_return;
    }
    const WaitingSignIn signIn = std::move(*std::exchange(m_waitingSignIn, std::nullopt));
    if (failure)
        failSignIn(signIn, describeSignInFailure(failure));
    else
        setState(AuthState::signedIn(std::move(*session)));
    signIn.settled.complete();
}

void AuthManager::cancelSignIn()
{
    if (const auto signIn = abandonWaitingSignIn())
        failSignIn(*signIn, AuthorizationError::cancelled().errorDescription());
}

void AuthManager::failSignIn(const WaitingSignIn& signIn, const QString& description)
{
    // A workspace switch that does not complete leaves the user in the session they had.
    if (signIn.selectWorkspace && signIn.previousState.is<AuthState::SignedIn>())
        setState(signIn.previousState);
    else
        setState(AuthState::failed(description));
}

QCoro::Task<SignOutResult> AuthManager::signOut()
{
    if (m_isSigningOut)
        co_return SignOutResult::failed;
    m_restoreCounts = false;
    const QPointer<AuthManager> self(this);

    // A sign-in still waiting ends here: the user's last word is the sign-out. The session that
    // sign-in started from is the user's session, and is revoked like one that is shown.
    std::optional<UserSession> session = m_state.session();
    if (const auto abandoned = abandonWaitingSignIn(); abandoned && !session)
        session = abandoned->previousState.session();
    if (!session)
        session = m_signOutSession;
    m_signOutSession = session;
    setSigningOut(true);

    SignOutResult outcome = SignOutResult::serverConfirmed;
    if (session && m_sessionRevoker) {
        bool revoked = false;
        try {
            co_await m_sessionRevoker->revoke(*session, m_configuration, m_lifetime);
            revoked = true;
        } catch (...) {
            // The server's session then ends when it expires; the local erase goes ahead.
        }
        if (!self)
            co_return SignOutResult::failed;
        if (revoked)
            m_signOutSession.reset();
        else
            outcome = SignOutResult::localOnly;
    } else if (session) {
        outcome = SignOutResult::localOnly;
    }

    std::optional<QString> eraseFailure;
    try {
        co_await m_tokenStore.clear();
    } catch (const KeychainTokenStoreError& error) {
        eraseFailure = error.errorDescription();
    } catch (...) {
        eraseFailure = signOutRetryText;
    }
    if (!self)
        co_return SignOutResult::failed;
    if (eraseFailure) {
        // m_signOutSession keeps a session the server has not confirmed, for the retry.
        setState(AuthState::signOutFailed(signOutEraseFailurePrefix + *eraseFailure));
        setSigningOut(false);
        co_return SignOutResult::failed;
    }
    m_signOutSession.reset();
    setState(AuthState::signedOut());
    setSigningOut(false);
    co_return outcome;
}

void AuthManager::setState(AuthState state)
{
    m_state = std::move(state);
    emit stateChanged(m_state);
    emit changed();
}

void AuthManager::setSigningOut(bool isSigningOut)
{
    m_isSigningOut = isSigningOut;
    emit isSigningOutChanged(m_isSigningOut);
    emit changed();
}

} // namespace tallyfern
