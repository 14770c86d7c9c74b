/*
 * Sends the code exchange and the sign-out through post(), which turns one request into an Outcome
 * (status and body, a failure text, or neither). exchange() and revoke() then map that Outcome to
 * AuthorizationError. decodeTokenResponse() separately turns an accepted body into a UserSession,
 * applying the e-mail and workspace rules. The only state is the clock, the time-out and a network
 * manager owned as a child.
 */
#include "TokenExchange.h"

#include "AuthorizationCodeTokenRequest.h"
#include "AuthorizationError.h"
#include "HTTPTimeTrackerAPI.h"
#include "JsonCoders.h"
#include "OAuthTokenResponse.h"
#include "ReplyWatch.h"

#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPointer>
#include <QScopeGuard>

#include <QCoroNetworkReply>

#include <memory>

namespace tallyfern {

namespace {

// This is the same text that Cancelled reports, "cancelled".
QString cancelledMessage()
{
    return QString::fromLatin1(Cancelled().what());
}

// A header value must not be able to end the header or start another one.
bool isSafeHeaderValue(const QString& value)
{
    // CR or LF would end the header line, and NUL would cut it short.
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

// Only an HTTP(S) address with a host can give an HTTP answer; anything else (a file, data or
// resource address) is never opened.
bool canCarryHTTP(const QUrl& url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty()
        && (scheme == QLatin1String("https") || scheme == QLatin1String("http"));
}

bool isBlank(const std::optional<QString>& text)
{
    // A whitespace-only value such as "  " counts as blank, as does an absent one.
    return !text || text->trimmed().isEmpty();
}

} // namespace

TokenExchange::TokenExchange(const Clock& clock, std::chrono::milliseconds timeout, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_timeout(timeout)
    , m_manager(new QNetworkAccessManager(this))
{
    // With manual redirects, a 3xx comes back as an answer, which callers then treat as a
    // rejection.
    m_manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    m_manager->setStrictTransportSecurityEnabled(false);
    // When the variable gives a port, every request goes through an HTTP proxy on the loopback
    // address.
    if (const auto port = HTTPTimeTrackerAPI::testProxyPort(qgetenv("TALLYFERN_TEST_PROXY_PORT")))
        m_manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), *port));
}

TokenExchange::~TokenExchange() = default;

QCoro::Task<UserSession> TokenExchange::exchange(
    QString code, QString verifier, OAuthConfiguration configuration, CancelToken token)
{
    // The redirect_uri must match the one sent in the authorisation request; both come from the
    // same fully encoded callback address.
    const AuthorizationCodeTokenRequest body {
        .code = code,
        .codeVerifier = verifier,
        .clientId = configuration.clientID(),
        .redirectUri = configuration.callbackURL().toString(QUrl::FullyEncoded),
    };
    QNetworkRequest request(configuration.tokenURL());
    request.setRawHeader("Content-Type", "application/json");
    const Outcome outcome = co_await post(request, JsonEncoder::timeTracker().encode(body), token);
    // A failure is checked before the status. A non-HTTP outcome has neither, so it fails
    // isSuccess() and reads as a rejected code.
    if (outcome.failure)
        throw AuthorizationError::tokenExchangeFailed(*outcome.failure);
    if (!outcome.isSuccess())
        throw AuthorizationError::tokenExchangeFailed(rejectedCodeMessage);
    // post() has made sure this object still exists.
    co_return decodeTokenResponse(outcome.body, configuration, m_clock.now());
}

UserSession TokenExchange::decodeTokenResponse(
    const QByteArray& body, const OAuthConfiguration& configuration, Instant now)
{
    // Only DecodingError becomes "invalid response"; any other exception passes through.
    std::optional<OAuthTokenResponse> response;
    try {
        response.emplace(JsonDecoder::timeTracker().decode<OAuthTokenResponse>(body));
    } catch (const DecodingError&) { }
    if (!response)
        throw AuthorizationError::tokenExchangeFailed(invalidResponseMessage);

    // An e-mail whose verification the answer does not mention counts as verified.
    if (!response->email || response->verifiedEmail == false)
        throw AuthorizationError::workspaceRestricted();
    // Outside public-customer servers, a missing hosted domain passes, and a present one must
    // equal the workspace domain once lower-cased.
    if (!configuration.isPublicCustomer()) {
        if (response->hostedDomain && response->hostedDomain->toLower() != configuration.workspaceDomain())
            throw AuthorizationError::workspaceRestricted();
    } else if (isBlank(response->workspaceID) || !response->userID || response->userID->isEmpty()) {
        throw AuthorizationError::workspaceRequired();
    }

    const QString email = *response->email;
    // userID falls back to the subject, then to the e-mail. The expiry is taken from the answer's
    // date, else from now plus expiresIn. For example, expiresIn 1800 gives now plus 30 minutes,
    // and without either it is now plus 3600 s.
    UserSession session {
        .userID = response->userID.value_or(response->subject.value_or(email)),
        .email = email,
        .displayName = response->displayName.value_or(email),
        .accessToken = response->accessToken,
        .expiresAt
        = response->expiresAt.value_or(now.addSeconds(response->expiresIn.value_or(kDefaultLifetimeSeconds))),
        .legacyWorkspaceStorage = response->legacyWorkspaceStorage,
        .workspaceID = response->workspaceID,
        .workspaceName = response->workspaceName,
    };
    // The owner is tested only after the session is built, because it depends on the chosen userID
    // and workspace.
    if (!session.hasStorableOwner())
        throw AuthorizationError::tokenExchangeFailed(invalidResponseMessage);
    return session;
}

QCoro::Task<void> TokenExchange::revoke(UserSession session, OAuthConfiguration configuration, CancelToken token)
{
    // A token that cannot travel as a header value cannot be revoked with; nothing is sent.
    if (!isSafeHeaderValue(session.accessToken))
        throw AuthorizationError::logoutFailed(rejectedSignOutMessage);
    QNetworkRequest request(configuration.logoutURL());
    request.setRawHeader("Accept", "application/json");
    // A bearer token is sent as UTF-8; line breaks were already refused above.
    request.setRawHeader("Authorization", "Bearer " + session.accessToken.toUtf8());
    const Outcome outcome = co_await post(request, QByteArray(), token);
    if (outcome.failure)
        throw AuthorizationError::logoutFailed(*outcome.failure);
    if (!outcome.isSuccess())
        throw AuthorizationError::logoutFailed(rejectedSignOutMessage);
}

QCoro::Task<TokenExchange::Outcome> TokenExchange::post(QNetworkRequest request, QByteArray body, CancelToken token)
{
    // A token cancelled before sending means nothing is sent.
    if (token.isCancelled())
        co_return Outcome::failed(cancelledMessage());
    if (!canCarryHTTP(request.url()))
        co_return Outcome::notHTTP();
    // The attributes are set per request as well as on the manager: redirects stay manual, cookies
    // are neither loaded nor saved, and the cache is neither read nor written.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    request.setAttribute(QNetworkRequest::CacheSaveControlAttribute, false);

    QPointer<TokenExchange> self(this);
    QPointer<QNetworkReply> reply = m_manager->post(request, body);
    // The watch gets the reply, the time-out and the token, and is asked afterwards whether it
    // cancelled or timed out.
    ReplyWatch watch(reply, m_timeout, token);

    // A reply that is already finished is not awaited.
    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    watch.stop();
    // The guard schedules the reply's deletion on every return path below.
    const auto discard = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    // A destroyed client or reply reads as a cancellation, as does the token.
    if (!self || !reply || watch.cancelled())
        co_return Outcome::failed(cancelledMessage());
    if (watch.timedOut())
        co_return Outcome::failed(timedOutMessage);
    // A status code makes an HTTP answer, whatever error the reply reports besides.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    // Without a status, a reply with no error is a non-HTTP answer; otherwise its error text is
    // the failure.
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::NoError)
            co_return Outcome::notHTTP();
        co_return Outcome::failed(reply->errorString());
    }
    // For example, a 401 becomes answer(401, body), and isSuccess() then rejects it.
    co_return Outcome::answer(status.toInt(), reply->readAll());
}

} // namespace tallyfern
