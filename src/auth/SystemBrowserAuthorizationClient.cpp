/*
 * Runs one browser sign-in at a time and hands its authorisation code to TokenExchange.
 * authorize() builds the request address with a fresh PKCE challenge and state, then ends any
 * earlier sign-in. It keeps a shared BrowserAuthSession in m_pending, has the opener start the
 * browser, and suspends on the session's wait. handleCallback(), cancelAuthorization(), the
 * opener's failure report and the destructor each end that wait by settling the session. After the
 * wait, authorizationCode() tests the callback against the state before the exchange runs.
 * m_pending is the only state shared between the suspended coroutine and these callers.
 */
#include "SystemBrowserAuthorizationClient.h"

#include "AuthorizationError.h"
#include "BrowserAuthSession.h"
#include "TokenExchange.h"
#include "UrlOpener.h"

#include <QByteArray>
#include <QList>
#include <QPointer>

#include <optional>
#include <stdexcept>
#include <utility>

namespace tallyfern {

namespace {

// Name and value are encoded separately, and '=', '&' and spaces are encoded too. For example,
// "scope" with "a b&c" gives "scope=a%20b%26c", so joining items with '&' can never split a value.
QByteArray queryItem(const QString& name, const QString& value)
{
    return QUrl::toPercentEncoding(name) + '=' + QUrl::toPercentEncoding(value);
}

// The value of the first item named `name`: nullopt when there is none, a null text when the item
// has no "=", else its decoded value (possibly empty). "+" stays a plus sign.
std::optional<QString> firstItem(const QByteArray& query, const QString& name)
{
    // An empty query yields one empty item, whose empty name matches no real name.
    for (const QByteArray& item : query.split('&')) {
        const qsizetype equals = item.indexOf('=');
        const QByteArray rawName = equals < 0 ? item : item.left(equals);
        // Names are compared after decoding, so "st%61te" counts as "state".
        if (QUrl::fromPercentEncoding(rawName) != name)
            continue;
        if (equals < 0)
            return QString();
        QString value = QUrl::fromPercentEncoding(item.mid(equals + 1));
        // An empty value stays distinguishable from a missing one.
        if (value.isNull())
            value = QStringLiteral("");
        return value;
    }
    return std::nullopt;
}

} // namespace

SystemBrowserAuthorizationClient::SystemBrowserAuthorizationClient(
    TokenExchange& exchange, UrlOpener& opener, SecureRandom& random, UuidSource& uuids, QObject* parent)
    : QObject(parent)
    , m_exchange(exchange)
    , m_opener(opener)
    , m_random(random)
    , m_uuids(uuids)
{ }

SystemBrowserAuthorizationClient::~SystemBrowserAuthorizationClient()
{
    if (m_pending)
        m_pending->settle(std::make_exception_ptr(Cancelled()));
}

QCoro::Task<UserSession> SystemBrowserAuthorizationClient::authorize(
    OAuthConfiguration configuration, CancelToken token)
{
    // The pair, state and address are made before the earlier sign-in is cancelled, so a failure
    // here leaves that sign-in waiting.
    const PKCEPair pkce = PKCEPair::generate(m_random, m_uuids);
    const QString state = PKCEPair::randomState(m_random, m_uuids);
    const QUrl address = authorizationRequestURL(configuration, pkce, state);

    cancelAuthorization();
    // The earlier sign-in has already ended by this point; a token that is already cancelled stops
    // this one before the browser opens.
    token.throwIfCancelled();
    const auto session = std::make_shared<BrowserAuthSession>(configuration.callbackURL(), token);
    m_pending = session;
    // A browser that never opens would leave the sign-in waiting for ever; the opener's failure
    // ends the wait, unless the wait has ended already.
    const std::weak_ptr<BrowserAuthSession> followed = session;
    // The callback holds only a weak pointer, so a late report does not keep the session alive,
    // and a report for a dropped session does nothing. Only a "not opened" report settles the
    // session.
    const bool started = m_opener.openAndFollow(address, [followed](bool opened) {
        if (const std::shared_ptr<BrowserAuthSession> waiting = followed.lock(); waiting && !opened)
            waiting->settle(std::make_exception_ptr(std::runtime_error(browserNotOpenedMessage.toStdString())));
    });
    // When the browser cannot be started, no wait begins and the sign-in ends as cancelled, with
    // nothing left pending.
    if (!started) {
        m_pending.reset();
        throw AuthorizationError::cancelled();
    }

    // The coroutine may resume after this client is gone; the guard tells whether members may
    // still be touched.
    const QPointer<SystemBrowserAuthorizationClient> self(this);
    std::optional<QUrl> callback;
    std::exception_ptr failure;
    // The failure is held rather than let through, so m_pending can be cleared before it is
    // rethrown.
    try {
        callback = co_await session->wait();
    } catch (...) {
        failure = std::current_exception();
    }
    // Once the client is destroyed, m_pending must not be touched, so the sign-in ends with plain
    // Cancelled.
    if (!self)
        throw Cancelled();
    // A newer authorize() may already have replaced m_pending with its own session, which must
    // stay pending.
    if (m_pending == session)
        m_pending.reset();
    if (failure)
        std::rethrow_exception(failure);

    // Without a failure the wait returned an address, so the dereference is sound.
    const QString code = authorizationCode(*callback, state);
    // Checked again so that a cancellation arriving with the callback sends no token request.
    token.throwIfCancelled();
    co_return co_await m_exchange.exchange(code, pkce.verifier, std::move(configuration), std::move(token));
}

// m_pending is emptied before settling, so anything settle() triggers already sees no sign-in
// waiting. When nothing waits, this does nothing.
void SystemBrowserAuthorizationClient::cancelAuthorization()
{
    if (const std::shared_ptr<BrowserAuthSession> pending = std::exchange(m_pending, nullptr))
        pending->settle(std::make_exception_ptr(AuthorizationError::cancelled()));
}

bool SystemBrowserAuthorizationClient::handleCallback(const QUrl& url)
{
    // An address the session does not accept leaves m_pending as it was.
    if (!m_pending || !m_pending->accepts(url))
        return false;
    return std::exchange(m_pending, nullptr)->settle(url);
}

bool SystemBrowserAuthorizationClient::isWaitingForCallback() const
{
    // A session can be settled yet still held, as after the opener's failure report, until the
    // resumed authorize() clears it.
    return m_pending && !m_pending->isSettled();
}

QCoro::Task<void> SystemBrowserAuthorizationClient::revoke(
    UserSession session, OAuthConfiguration configuration, CancelToken token)
{
    return m_exchange.revoke(std::move(session), std::move(configuration), std::move(token));
}

QUrl SystemBrowserAuthorizationClient::authorizationRequestURL(
    const OAuthConfiguration& configuration, const PKCEPair& pkce, const QString& state)
{
    const QUrl callbackURL = configuration.callbackURL();
    QUrl address = configuration.authorizationURL();
    // The address is tested before any query is built, so a relative or invalid authorisation
    // address never reaches the browser.
    if (!address.isValid() || address.isRelative() || !callbackURL.isValid())
        throw AuthorizationError::invalidCallback();

    // The redirect address is fully encoded and then encoded again as a value. For example,
    // "app:/cb" becomes "app%3A%2Fcb", and scopes joined by a space carry "%20".
    QList<QByteArray> items {
        queryItem(QStringLiteral("response_type"), QStringLiteral("code")),
        queryItem(QStringLiteral("client_id"), configuration.clientID()),
        queryItem(QStringLiteral("redirect_uri"), callbackURL.toString(QUrl::FullyEncoded)),
        queryItem(QStringLiteral("scope"), configuration.scopes().join(u' ')),
        queryItem(QStringLiteral("state"), state),
        queryItem(QStringLiteral("code_challenge"), pkce.challenge),
        queryItem(QStringLiteral("code_challenge_method"), QStringLiteral("S256")),
    };
    if (!configuration.isPublicCustomer())
        items.append(queryItem(QStringLiteral("hd"), configuration.workspaceDomain()));
    else if (configuration.selectWorkspace())
        items.append(queryItem(QStringLiteral("select_workspace"), QStringLiteral("1")));

    // This replaces any query the configured address had. Every item holds only unreserved
    // characters and %XX escapes, so strict parsing fails only on a malformed address.
    address.setQuery(QString::fromLatin1(items.join('&')), QUrl::StrictMode);
    if (!address.isValid())
        throw AuthorizationError::invalidCallback();
    return address;
}

QString SystemBrowserAuthorizationClient::authorizationCode(const QUrl& callback, const QString& state)
{
    if (!callback.isValid())
        throw AuthorizationError::invalidCallback();
    // Parsing the still-encoded query keeps an encoded '&' or '=' inside a value from splitting
    // items.
    const QByteArray query = callback.query(QUrl::FullyEncoded).toLatin1();
    // A missing "error" compares unequal, and any error other than access_denied falls through to
    // the state and code tests.
    if (firstItem(query, QStringLiteral("error")) == QStringLiteral("access_denied"))
        throw AuthorizationError::cancelled();
    const std::optional<QString> returnedState = firstItem(query, QStringLiteral("state"));
    if (!returnedState || returnedState->isNull() || *returnedState != state)
        throw AuthorizationError::invalidCallback();
    const std::optional<QString> code = firstItem(query, QStringLiteral("code"));
    // "code=" gives an empty but non-null code, which is accepted; a bare "code" without '=' is
    // not.
    if (!code || code->isNull())
        throw AuthorizationError::invalidCallback();
    return *code;
}

} // namespace tallyfern
