#pragma once

#include "CancelToken.h"
#include "Clock.h"
#include "OAuthConfiguration.h"
#include "SessionRevoking.h"
#include "UserSession.h"

#include <QByteArray>
#include <QObject>
#include <QString>

#include <QCoroTask>

#include <chrono>
#include <optional>

class QNetworkAccessManager;
class QNetworkRequest;

namespace tallyfern {

// The two requests of the sign-in that go to the OAuth endpoints rather than to the service's API:
// the exchange of an authorisation code for a session and the sign-out that revokes a session's
// token. They run on a network manager of their own that follows no redirect (a redirect is an
// answer like any other, so neither the code nor the token ever reaches another address), keeps
// and sends no cookies, caches nothing, and uses the local test proxy when
// TALLYFERN_TEST_PROXY_PORT names one. Keeps no state between calls; main thread only.
class TokenExchange : public QObject, public SessionRevoking {
    Q_OBJECT

public:
    // The longest either request may go without any progress.
    static constexpr std::chrono::milliseconds kRequestTimeout { 60'000 };
    // Sessions whose answer names no expiry last this long.
    static constexpr qint64 kDefaultLifetimeSeconds = 3600;

    static inline const QString rejectedCodeMessage = QStringLiteral("The sign-in server rejected the code.");
    static inline const QString invalidResponseMessage = QStringLiteral("The sign-in response was invalid.");
    static inline const QString rejectedSignOutMessage = QStringLiteral("The sign-out server rejected the request.");
    // The description of a request that made no progress for the whole time-out.
    static inline const QString timedOutMessage = QStringLiteral("The request timed out.");

    // `clock` gives the moment from which a session's lifetime counts; it outlives this object.
    explicit TokenExchange(
        const Clock& clock, std::chrono::milliseconds timeout = kRequestTimeout, QObject* parent = nullptr);
    ~TokenExchange() override;

    // POSTs the code and the PKCE verifier to the configuration's token endpoint and turns a 2xx
    // answer into the new session. Throws AuthorizationError only: tokenExchangeFailed with
    // rejectedCodeMessage for any answer outside 200 to 299 or not over HTTP(S) (its body is not
    // read), with the failure's own description when no answer arrives (a time-out, or "cancelled"
    // when `token` is cancelled), or whatever decodeTokenResponse() throws.
    QCoro::Task<UserSession> exchange(
        QString code, QString verifier, OAuthConfiguration configuration, CancelToken token = {});

    // The session a token answer grants, or the reason it grants none: tokenExchangeFailed with
    // invalidResponseMessage when the body does not read or the session's storage owner would not
    // be valid Unicode (see UserSession::hasStorableOwner()); workspaceRestricted without an e-mail,
    // for an unverified e-mail, or (not on a public-customer server) for another hosted domain
    // than the configuration's; workspaceRequired on a public-customer server without a workspace
    // id or user id. A session without an expiry date expires `expiresIn` seconds (else one hour)
    // after `now`, held within the supported years.
    static UserSession decodeTokenResponse(
        const QByteArray& body, const OAuthConfiguration& configuration, Instant now);

    // POSTs to the configuration's sign-out endpoint with the session's bearer token and no body;
    // succeeds on any 2xx answer, whose body is never read. Throws AuthorizationError::logoutFailed
    // with rejectedSignOutMessage for any other answer, or with the failure's own description when
    // no answer arrives.
    QCoro::Task<void> revoke(UserSession session, OAuthConfiguration configuration, CancelToken token = {}) override;

private:
    // What became of one request: an HTTP status with the body, the description of why no answer
    // came, or neither when the address cannot carry an HTTP answer.
    struct Outcome {
        std::optional<int> status;
        QByteArray body;
        std::optional<QString> failure;

        static Outcome answer(int status, QByteArray body) { return { status, std::move(body), std::nullopt }; }
        static Outcome failed(QString failure) { return { std::nullopt, {}, std::move(failure) }; }
        static Outcome notHTTP() { return { std::nullopt, {}, std::nullopt }; }
        bool isSuccess() const { return status && *status >= 200 && *status <= 299; }
    };

    // Sends the request and waits for the whole answer.
    QCoro::Task<Outcome> post(QNetworkRequest request, QByteArray body, CancelToken token);

    const Clock& m_clock;
    const std::chrono::milliseconds m_timeout;
    QNetworkAccessManager* m_manager;
};

} // namespace tallyfern
