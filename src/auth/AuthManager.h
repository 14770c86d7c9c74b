#pragma once

#include "AuthState.h"
#include "CancelToken.h"
#include "CancellableWait.h"
#include "OAuthConfiguration.h"
#include "SignOutResult.h"
#include "Spawn.h"
#include "UserSession.h"

#include <QCoroTask>
#include <QObject>
#include <QPointer>

#include <exception>
#include <optional>
#include <variant>
#include <vector>

namespace tallyfern {

class AuthorizationClient;
class Clock;
class SessionRevoking;
class TokenStoring;
struct ServerDeployment;

// Owns the user's sign-in: restores the saved session when built, runs the browser sign-in and
// saves its session, revokes the session on the server and erases it on sign-out, and publishes
// the outcome as one AuthState. Main thread only.
//
// Published state: `state` and `isSigningOut`. Every write emits its own signal and then
// changed(), also when the value written equals the old one.
//
// Sign-in attempts: one waits at a time. A new signIn() ends the waiting one silently (its
// signIn() call returns, its result is dropped) and takes over what the user had before it, so
// that a repeated workspace switch still falls back to the session it started from. cancelSignIn()
// and signOut() end a waiting sign-in too; whichever of those and the browser's answer comes first
// decides, and the later one changes nothing.
//
// The collaborators must outlive the manager. Destroying the manager cancels what it waits for and
// lets every pending signIn() and signOut() call return.
class AuthManager : public QObject {
    Q_OBJECT

public:
    static inline const QString signOutEraseFailurePrefix
        = QStringLiteral("Could not erase the saved sign-in session. ");
    static inline const QString signOutRetryText = QStringLiteral("Please try again.");

    // Starts restoring the saved session: a session that loads, has not expired (unless
    // `allowExpiredOfflineIdentity`, which the application passes so that an expired session still
    // names the owner of the offline data) and, on a public-customer server, has a workspace,
    // becomes `signedIn` once the keychain has answered (at once when the store answers at once).
    // A sign-in or sign-out started before that has the last word: the restored session is then
    // dropped. A failed load is dropped and nothing saved is ever erased here.
    AuthManager(OAuthConfiguration configuration, TokenStoring& tokenStore, AuthorizationClient& authorizationClient,
        SessionRevoking& sessionRevoker, const Clock& clock, bool allowExpiredOfflineIdentity = true,
        QObject* parent = nullptr);
    // The sign-in client is the server sign-out call too when it offers one (the browser client
    // does); otherwise every sign-out of an existing session is local only.
    AuthManager(OAuthConfiguration configuration, TokenStoring& tokenStore, AuthorizationClient& authorizationClient,
        const Clock& clock, bool allowExpiredOfflineIdentity = true, QObject* parent = nullptr);
    ~AuthManager() override;

    // The keychain service of the saved session for `configuration`: the production service when
    // it was built from bare endpoint addresses, else the service of its server.
    static QString savedSessionService(const OAuthConfiguration& configuration, const ServerDeployment& deployment);

    const AuthState& state() const { return m_state; }
    bool isSigningOut() const { return m_isSigningOut; }
    const OAuthConfiguration& configuration() const { return m_configuration; }
    // Whether a browser sign-in waits (or its session is being saved), so that cancelSignIn() has
    // something to end.
    bool isSignInWaiting() const { return m_waitingSignIn.has_value(); }
    // Whether the saved session is still being read from the keychain.
    bool isRestoring() const { return m_restoring; }
    // Ends once the saved session has been read and, when it counts, restored; at once when that
    // is done already. Also ends when the manager is destroyed.
    QCoro::Task<void> restored();

    // Runs the browser sign-in (letting the user choose a workspace when `selectWorkspace`) and
    // ends when it has settled; the outcome is the new state. Does nothing while a sign-out runs or
    // after a sign-out that could not erase the saved session.
    QCoro::Task<void> signIn(bool selectWorkspace = false);
    // Ends a waiting sign-in exactly as a sign-in the user cancelled in the browser: `failed` with
    // the cancellation text, or back to the session a workspace switch started from. The desktop's
    // browser cannot report that its window was closed; this is how the user gives up.
    void cancelSignIn();
    // Revokes the session on the server when it can, then erases the saved session.
    QCoro::Task<SignOutResult> signOut();

signals:
    void stateChanged(const tallyfern::AuthState& state);
    void isSigningOutChanged(bool isSigningOut);
    // After every write of published state.
    void changed();

private:
    using SignInResult = std::variant<UserSession, std::exception_ptr>;

    struct WaitingSignIn {
        quint64 generation = 0;
        bool selectWorkspace = false;
        AuthState previousState;
        TaskHandle task;
        CancellableWait::Completer settled;
    };

    static QCoro::Task<void> runSignIn(QPointer<AuthManager> manager, AuthorizationClient* client,
        OAuthConfiguration configuration, quint64 generation, CancelToken token);

    QCoro::Task<void> restoreSavedSession(const Clock* clock, bool allowExpiredOfflineIdentity);
    // Ends the waiting sign-in without an outcome of its own and hands it back.
    std::optional<WaitingSignIn> abandonWaitingSignIn();
    QCoro::Task<void> finishSignIn(quint64 generation, SignInResult result);
    void failSignIn(const WaitingSignIn& signIn, const QString& description);
    void setState(AuthState state);
    void setSigningOut(bool isSigningOut);

    AuthState m_state;
    bool m_isSigningOut = false;
    const OAuthConfiguration m_configuration;
    TokenStoring& m_tokenStore;
    AuthorizationClient& m_authorizationClient;
    SessionRevoking* const m_sessionRevoker;
    // The session that the current or last unfinished sign-out still has to revoke on the server.
    std::optional<UserSession> m_signOutSession;
    std::optional<WaitingSignIn> m_waitingSignIn;
    quint64 m_signInGeneration = 0;
    // The saved session is being read; its outcome still counts unless a sign-in or sign-out began.
    bool m_restoring = false;
    bool m_restoreCounts = true;
    std::vector<CancellableWait::Completer> m_restoreWaiters;
    // Cancelled on destruction: ends a server sign-out that is still running.
    const CancelToken m_lifetime = CancelToken::create();
};

} // namespace tallyfern
