#include "HTTPTimeTrackerAPI.h"

#include "CancellableWait.h"
#include "CanonicalUuid.h"
#include "OneShotUploadDevice.h"
#include "ReplyWatch.h"
#include "RequestRules.h"
#include "ResponseReaders.h"
#include "TransportError.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QNetworkCookie>
#include <QNetworkCookieJar>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStringDecoder>

#include <algorithm>
#include <cctype>
#include <initializer_list>

namespace tallyfern {

namespace {

// Cookies are neither sent nor kept: the bearer token is the only credential.
class NoCookieJar : public QNetworkCookieJar {
public:
    using QNetworkCookieJar::QNetworkCookieJar;
    QList<QNetworkCookie> cookiesForUrl(const QUrl&) const override { return {}; }
    bool setCookiesFromUrl(const QList<QNetworkCookie>&, const QUrl&) override { return false; }
};

const QString& unsafeIdempotencyKeyMessage()
{
    static const QString message = QStringLiteral("The idempotency key contains a line break or a null character.");
    return message;
}

// The bytes from where the reader stopped inside a string to the end of the body are the start of
// one multi-byte character: a decoder that waits for more input has nothing to give yet, and has
// met nothing wrong.
bool isStartOfCharacter(QByteArrayView rest)
{
    QStringDecoder decoder(QStringDecoder::Utf8);
    const QString decoded = decoder.decode(rest);
    return !rest.isEmpty() && decoded.isEmpty() && !decoder.hasError();
}

// The reader stops a Unicode escape just past its "u" when fewer than four characters follow it, and
// at the first wrong one otherwise: only hex digits up to the end of the body are a cut escape.
bool isStartOfEscape(QByteArrayView rest)
{
    return rest.size() < 4 && std::ranges::all_of(rest, [](char c) { return std::isxdigit(uchar(c)) != 0; });
}

// A body cut off inside a JSON text: the reader ran out of input rather than meeting a wrong
// character. The body is read as the one element of an array, so that a whole top-level scalar
// ("5", "true"), which the document reader refuses on its own, reads as the complete text it is;
// running out of input then shows as an error at or past the closing bracket, or, inside a string
// (which takes the bracket in as a character), at the start of the character or escape that the
// body ends in. A literal cut short ("tru") is reported just past its first character.
bool endsInsideJSON(const QByteArray& body)
{
    if (body.trimmed().isEmpty())
        return false;
    const QByteArray wrapped = '[' + body + ']';
    QJsonParseError error;
    QJsonDocument::fromJson(wrapped, &error);
    // A whole value followed by anything but white space, or a bracket that closes more than the
    // body opened, is malformed wherever the reader stops.
    if (error.error == QJsonParseError::NoError || error.error == QJsonParseError::MissingValueSeparator
        || error.error == QJsonParseError::GarbageAtEnd)
        return false;
    const qsizetype closing = wrapped.size() - 1;
    if (error.offset >= closing)
        return true;
    // The rest of the body from where the reader stopped.
    const QByteArrayView rest = QByteArrayView(wrapped).sliced(error.offset, closing - error.offset);
    switch (error.error) {
    case QJsonParseError::IllegalUTF8String:
        return isStartOfCharacter(rest);
    case QJsonParseError::IllegalEscapeSequence:
        return isStartOfEscape(rest);
    case QJsonParseError::IllegalValue: {
        if (error.offset < 2)
            return false;
        const QByteArrayView literalStart = QByteArrayView(wrapped).sliced(error.offset - 1, rest.size() + 1);
        return std::ranges::any_of(
            std::initializer_list<QByteArrayView> { "true", "false", "null" }, [&](QByteArrayView literal) {
                return literalStart.size() < literal.size() && literal.startsWith(literalStart);
            });
    }
    default:
        return false;
    }
}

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

// Each aborted request resumes on a later turn of the event loop, finds the client gone and ends
// with Cancelled; the manager, when it is the client's own, goes after this with its replies.
HTTPTimeTrackerAPI::~HTTPTimeTrackerAPI()
{
    for (const QPointer<QNetworkReply>& reply : std::exchange(m_inFlight, {})) {
        if (reply)
            reply->abort();
    }
}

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
    // Unset outside the tests: then no expression is compiled, which would keep its engine and
    // compiled code in memory for the rest of the run.
    if (value.isEmpty())
        return std::nullopt;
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

RequestRecord HTTPTimeTrackerAPI::beginRecord(const QString& path)
{
    return RequestRecord { m_diagnosticHistory, m_diagnosticOwner, path, canonicalUuidText(m_dependencies.uuids.next()),
        std::nullopt, std::nullopt };
}

void HTTPTimeTrackerAPI::peekOrganizationTimeSettings(const QByteArray& body)
{
    if (auto settings = ResponseReaders::organizationTimeSettings(body))
        m_organizationTimeSettings = *settings;
}

std::optional<QString> HTTPTimeTrackerAPI::Received::header(const QByteArray& name) const
{
    for (const auto& [key, value] : headers) {
        if (key.compare(name, Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(value);
    }
    return std::nullopt;
}

QCoro::Task<void> HTTPTimeTrackerAPI::transfer(Exchange& exchange, QByteArray method, std::optional<QByteArray> body,
    std::optional<QString> idempotencyKey, CancelToken token)
{
    token.throwIfCancelled();
    Outgoing outgoing = buildRequest(exchange, method, std::move(body), idempotencyKey);
    const QUrl url = outgoing.request.url();
    const Received received = co_await awaitReply(std::move(outgoing), timeoutFor(exchange.record.path), token);
    // awaitReply() throws Cancelled when the client went away meanwhile: `this` is alive here.
    classify(exchange, url, received);
}

void HTTPTimeTrackerAPI::trackInFlight(QNetworkReply* reply)
{
    std::erase_if(m_inFlight, [](const QPointer<QNetworkReply>& entry) { return !entry; });
    m_inFlight.emplace_back(reply);
}

HTTPTimeTrackerAPI::Outgoing HTTPTimeTrackerAPI::buildRequest(const Exchange& exchange, const QByteArray& method,
    std::optional<QByteArray> body, const std::optional<QString>& idempotencyKey)
{
    const std::optional<QUrl> url = RequestRules::addressOnServer(m_baseURL, exchange.record.path);
    if (!url || !m_session)
        exchange.record.fail(APIError::malformedResponse());
    if (idempotencyKey && !RequestRules::isSafeHeaderValue(*idempotencyKey))
        exchange.record.fail(APIError::validation(unsafeIdempotencyKeyMessage()));

    QNetworkRequest request(*url);
    request.setRawHeader("Accept", "application/json");
    if (body)
        request.setRawHeader("Content-Type", "application/json");
    RequestRules::authorize(request, m_accessToken);
    if (idempotencyKey) {
        // Qt drops a header whose value is a null byte array; an empty key must still be sent.
        QByteArray key = idempotencyKey->toUtf8();
        if (key.isNull())
            key = QByteArray("", 0);
        request.setRawHeader("Idempotency-Key", key);
    }
    // A write without a key is safe to send only once; Qt reads its body from a device that cannot
    // be rewound, which it does only for an unbuffered upload of announced length.
    const Delivery delivery = method != "GET" && !idempotencyKey ? Delivery::atMostOnce : Delivery::repeatable;
    if (delivery == Delivery::atMostOnce) {
        request.setAttribute(QNetworkRequest::DoNotBufferUploadDataAttribute, true);
        request.setHeader(QNetworkRequest::ContentLengthHeader, body.value_or(QByteArray()).size());
    }
    return Outgoing { std::move(request), method, std::move(body), delivery };
}

QNetworkReply* HTTPTimeTrackerAPI::startReply(const Outgoing& outgoing)
{
    const QByteArray payload = outgoing.body.value_or(QByteArray());
    if (outgoing.delivery == Delivery::repeatable) {
        // Always with a (possibly empty) payload: Qt refuses a POST or PUT without one.
        return m_session->sendCustomRequest(outgoing.request, outgoing.method, payload);
    }
    auto* device = new OneShotUploadDevice(payload);
    QNetworkReply* reply = m_session->sendCustomRequest(outgoing.request, outgoing.method, device);
    device->setParent(reply);
    return reply;
}

QCoro::Task<HTTPTimeTrackerAPI::Received> HTTPTimeTrackerAPI::awaitReply(
    Outgoing outgoing, std::chrono::milliseconds timeout, CancelToken token)
{
    QPointer<HTTPTimeTrackerAPI> self(this);
    const QPointer<QNetworkReply> reply = startReply(outgoing);
    trackInFlight(reply);
    const auto discard = qScopeGuard([reply] {
        if (reply)
            reply->deleteLater();
    });
    // Resumes on a later turn, so a reply aborted inside the client's destructor never runs the
    // rest of this request inside it. A reply its manager deletes unfinished ends the wait too.
    CancellableWait finished { CancelToken() };
    const CancellableWait::Completer done = finished.completer();
    QObject::connect(reply, &QNetworkReply::finished, QCoreApplication::instance(), [done] { done.complete(); });
    QObject::connect(reply, &QObject::destroyed, QCoreApplication::instance(), [done] { done.complete(); });
    if (reply->isFinished())
        done.complete();
    ReplyWatch watch(reply, timeout, token);

    co_await finished;
    if (!self)
        throw Cancelled();
    watch.stop();
    std::erase_if(m_inFlight, [&reply](const QPointer<QNetworkReply>& entry) { return !entry || entry == reply; });
    if (!reply || watch.cancelled())
        throw Cancelled();

    co_return collect(*reply, watch.timedOut());
}

HTTPTimeTrackerAPI::Received HTTPTimeTrackerAPI::collect(QNetworkReply& reply, bool timedOut)
{
    Received received;
    received.timedOut = timedOut;
    received.error = reply.error();
    if (const QVariant status = reply.attribute(QNetworkRequest::HttpStatusCodeAttribute); status.isValid())
        received.status = status.toInt();
    received.finalURL = reply.url();
    received.headers = reply.rawHeaderPairs();
    if (const QVariant length = reply.header(QNetworkRequest::ContentLengthHeader); length.isValid())
        received.announcedLength = length.toLongLong();
    received.body = reply.readAll();
    return received;
}

// Qt 6.4 at times finishes a reply whose connection closed in the middle of the body as if it were
// complete, so the body is held against what the head announced: its length, or, for a body
// without one (chunked, decompressed or ended by the close), a JSON text that does not stop short.
bool HTTPTimeTrackerAPI::isCutShort(const Received& received)
{
    if (received.error != QNetworkReply::NoError)
        return true;
    if (received.status == 204)
        return false;
    if (received.announcedLength)
        return received.body.size() < *received.announcedLength;
    return endsInsideJSON(received.body);
}

void HTTPTimeTrackerAPI::classify(Exchange& exchange, const QUrl& requestURL, const Received& received)
{
    if (received.timedOut || !received.status)
        exchange.record.failWithoutStatus(received.error, received.timedOut);
    const int status = *received.status;
    const bool succeeded = status >= 200 && status <= 299;
    // A successful answer whose connection broke before its body was complete is no answer: it is
    // recorded as the transport failure it is, without a status.
    if (succeeded && isCutShort(received))
        exchange.record.fail(TransportError(TransportFailure::networkConnectionLost));

    exchange.record.status = status;
    exchange.record.serverRequestID = received.header("X-Request-ID");
    if (ResponseReaders::isWebLoginAnswer(
            m_baseURL, requestURL, received.finalURL, status, received.header("Location")))
        exchange.record.fail(APIError::unauthorized());
    if (!succeeded)
        exchange.record.fail(ResponseReaders::errorForStatus(
            status, received.body, received.header("Retry-After"), m_dependencies.clock.now()));
    exchange.body = received.body;
}

} // namespace tallyfern
