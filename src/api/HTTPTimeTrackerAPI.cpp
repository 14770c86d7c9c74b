#include "HTTPTimeTrackerAPI.h"

#include "ResponseReaders.h"
#include "TransportError.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTimer>

#include <QCoroNetworkReply>

namespace tallyfern {

namespace {

// Cookies are neither sent nor kept: the bearer token is the only credential.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

// A header value from outside must not be able to end the header or start another one.
bool isSafeHeaderValue(const QString& value)
{
    return !value.contains(QLatin1Char('\r')) && !value.contains(QLatin1Char('\n')) && !value.contains(QChar(0));
}

TransportFailure transportFailure(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::TimeoutError:
        return TransportFailure::timedOut;
    case QNetworkReply::HostNotFoundError:
    case QNetworkReply::ProxyNotFoundError:
        return TransportFailure::cannotFindHost;
    case QNetworkReply::ConnectionRefusedError:
    case QNetworkReply::ProxyConnectionRefusedError:
        return TransportFailure::cannotConnectToHost;
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::TemporaryNetworkFailureError:
        return TransportFailure::notConnectedToInternet;
    case QNetworkReply::SslHandshakeFailedError:
        return TransportFailure::secureConnectionFailed;
    default:
        return TransportFailure::unknown;
    }
}

struct TransferFlags {
    bool timedOut = false;
    bool cancelled = false;
};

} // namespace

HTTPTimeTrackerAPI::HTTPTimeTrackerAPI(const QUrl& baseURL, const std::optional<QString>& accessToken,
    QNetworkAccessManager* session, bool allowLegacyFallback, Dependencies dependencies, QObject* parent)
    : QObject(parent)
    , m_baseURL(baseURL)
    , m_legacyFallbackEnabled(allowLegacyFallback)
    , m_accessToken(accessToken)
    , m_session(session)
    , m_dependencies(std::move(dependencies))
{
    if (!m_dependencies.now)
        m_dependencies.now = [] { return Instant::fromMSecsSinceEpoch(QDateTime::currentMSecsSinceEpoch()); };
    if (!m_dependencies.makeRequestID)
        m_dependencies.makeRequestID = [] { return QUuid::createUuid(); };
    if (m_session)
        return;
    auto* manager = new QNetworkAccessManager(this);
    manager->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    manager->setCookieJar(new NoCookieJar(manager));
    manager->setStrictTransportSecurityEnabled(false);
    if (const auto port = testProxyPort(qgetenv("TALLYFERN_TEST_PROXY_PORT")))
        manager->setProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), *port));
    m_session = manager;
}

HTTPTimeTrackerAPI::~HTTPTimeTrackerAPI() = default;

void HTTPTimeTrackerAPI::setAccessToken(const std::optional<QString>& token, std::shared_ptr<DiagnosticHistory> history,
    const std::optional<QString>& owner)
{
    m_accessToken = token;
    m_diagnosticHistory = std::move(history);
    m_diagnosticOwner = owner;
}

void HTTPTimeTrackerAPI::setAccessToken(const std::optional<QString>& token)
{
    m_accessToken = token;
}

std::optional<quint16> HTTPTimeTrackerAPI::testProxyPort(const QByteArray& value)
{
    static const QRegularExpression integer(QStringLiteral("^[+-]?[0-9]{1,9}$"));
    const QString text = QString::fromLatin1(value);
    if (!integer.match(text).hasMatch())
        return std::nullopt;
    const qint64 port = text.toLongLong();
    if (port < 1024 || port > 65535)
        return std::nullopt;
    return quint16(port);
}

std::chrono::milliseconds HTTPTimeTrackerAPI::timeoutFor(const QString& path) const
{
    if (path.startsWith(QLatin1String("/api/v1/time/offline")) || path.startsWith(QLatin1String("/api/v1/time/state")))
        return m_dependencies.timeouts.offlineAndState;
    return m_dependencies.timeouts.standard;
}

HTTPTimeTrackerAPI::Exchange HTTPTimeTrackerAPI::beginExchange(const QString& path)
{
    Exchange exchange;
    exchange.history = m_diagnosticHistory;
    exchange.owner = m_diagnosticOwner;
    exchange.path = path;
    exchange.requestID = m_dependencies.makeRequestID().toString(QUuid::WithoutBraces).toUpper();
    return exchange;
}

void HTTPTimeTrackerAPI::fail(const Exchange& exchange, const std::exception& error)
{
    if (exchange.history)
        exchange.history->network(exchange.owner, exchange.path, exchange.status, &error, exchange.requestID,
            exchange.serverRequestID, false);
    if (const auto* apiError = dynamic_cast<const APIError*>(&error))
        throw *apiError;
    // A transport failure is recorded with its own code and reaches the caller as `offline`.
    throw APIError::offline();
}

void HTTPTimeTrackerAPI::recordSuccess(const Exchange& exchange)
{
    if (exchange.history)
        exchange.history->network(exchange.owner, exchange.path, exchange.status, nullptr, exchange.requestID,
            exchange.serverRequestID, true);
}

void HTTPTimeTrackerAPI::peekOrganizationTimeSettings(const QByteArray& body)
{
    if (auto settings = ResponseReaders::organizationTimeSettings(body))
        m_organizationTimeSettings = *settings;
}

QCoro::Task<void> HTTPTimeTrackerAPI::transfer(Exchange& exchange, QByteArray method, std::optional<QByteArray> body,
    std::optional<QString> idempotencyKey, CancelToken token)
{
    token.throwIfCancelled();
    const QUrl relative(exchange.path, QUrl::StrictMode);
    const QUrl url = m_baseURL.resolved(relative);
    if (!exchange.path.startsWith(QLatin1Char('/')) || !relative.isValid() || !url.isValid() || !m_session)
        fail(exchange, APIError::malformedResponse());
    // The bearer token goes only to the configured server ("//host/..." would resolve elsewhere).
    if (url.scheme() != m_baseURL.scheme() || url.host() != m_baseURL.host() || url.port() != m_baseURL.port())
        fail(exchange, APIError::malformedResponse());

    QNetworkRequest request(url);
    request.setRawHeader("Accept", "application/json");
    if (body)
        request.setRawHeader("Content-Type", "application/json");
    if (m_accessToken && !m_accessToken->isEmpty() && isSafeHeaderValue(*m_accessToken))
        request.setRawHeader("Authorization", "Bearer " + m_accessToken->toUtf8());
    if (idempotencyKey && isSafeHeaderValue(*idempotencyKey)) {
        // Qt drops a header whose value is a null byte array; an empty key must still be sent.
        QByteArray key = idempotencyKey->toUtf8();
        if (key.isNull())
            key = QByteArray("", 0);
        request.setRawHeader("Idempotency-Key", key);
    }

    QPointer<HTTPTimeTrackerAPI> self(this);
    // Always with a (possibly empty) payload: Qt refuses a POST or PUT without one.
    QPointer<QNetworkReply> reply = m_session->sendCustomRequest(request, method, body.value_or(QByteArray()));
    auto flags = std::make_shared<TransferFlags>();

    // Our own inactivity timer, so that a time-out can be told apart from a cancellation.
    QTimer inactivity;
    inactivity.setSingleShot(true);
    inactivity.setInterval(timeoutFor(exchange.path));
    QObject::connect(&inactivity, &QTimer::timeout, reply, [flags, reply] {
        flags->timedOut = true;
        reply->abort();
    });
    const auto restart = [&inactivity] { inactivity.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &inactivity, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &inactivity, restart);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &inactivity, restart);
    inactivity.start();

    // cancel() may come from any thread: the abort is posted to this one.
    auto registration = token.onCancel([flags, reply] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [flags, reply] {
                if (reply && !reply->isFinished()) {
                    flags->cancelled = true;
                    reply->abort();
                }
            },
            Qt::QueuedConnection);
    });

    if (!reply->isFinished())
        co_await qCoro(reply.data()).waitForFinished();
    registration.reset();
    inactivity.stop();
    const auto discard = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });

    if (!self || !reply || flags->cancelled)
        throw Cancelled();
    if (flags->timedOut)
        fail(exchange, TransportError(TransportFailure::timedOut));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (!status.isValid()) {
        if (reply->error() == QNetworkReply::NoError)
            fail(exchange, APIError::malformedResponse());
        fail(exchange, TransportError(transportFailure(reply->error())));
    }

    exchange.status = status.toInt();
    if (reply->hasRawHeader("X-Request-ID"))
        exchange.serverRequestID = QString::fromUtf8(reply->rawHeader("X-Request-ID"));
    const QByteArray answer = reply->readAll();
    const auto header = [&](const char* name) -> std::optional<QString> {
        if (!reply->hasRawHeader(name))
            return std::nullopt;
        return QString::fromUtf8(reply->rawHeader(name));
    };
    if (ResponseReaders::isWebLoginAnswer(m_baseURL, url, reply->url(), int(*exchange.status), header("Location")))
        fail(exchange, APIError::unauthorized());
    if (*exchange.status < 200 || *exchange.status > 299)
        fail(exchange,
            ResponseReaders::errorForStatus(
                int(*exchange.status), answer, header("Retry-After"), m_dependencies.now()));
    exchange.body = answer;
}

} // namespace tallyfern
