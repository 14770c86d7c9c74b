#include "HTTPTimeTrackerAPI.h"

#include "EventStreamError.h"
#include "ReplyLineReader.h"
#include "RequestRules.h"
#include "ResponseReaders.h"
#include "RetryAfterHeader.h"

#include <QNetworkReply>
#include <QNetworkRequest>

namespace tallyfern {

namespace {

const QString kEventsPath = QStringLiteral("/api/v1/events");

bool hasHead(const QNetworkReply& reply)
{
    return reply.attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
}

// Until the reply's head has arrived, or it has finished or gone without one.
QCoro::Task<void> awaitHead(QPointer<QNetworkReply> reply)
{
    while (reply && !reply->isFinished() && !hasHead(*reply)) {
        CancellableWait arrival { CancelToken() };
        const CancellableWait::Completer done = arrival.completer();
        // Connections of this pass only; they go with the context at its end.
        QObject context;
        QObject::connect(reply, &QNetworkReply::metaDataChanged, &context, [done] { done.complete(); });
        QObject::connect(reply, &QNetworkReply::finished, &context, [done] { done.complete(); });
        QObject::connect(reply, &QObject::destroyed, &context, [done] { done.complete(); });
        co_await arrival;
    }
}

std::optional<QString> headerOf(const QNetworkReply& reply, const QByteArray& name)
{
    if (!reply.hasRawHeader(name))
        return std::nullopt;
    return QString::fromUtf8(reply.rawHeader(name));
}

} // namespace

QCoro::Task<EventStreamConnection> HTTPTimeTrackerAPI::openEventStream(
    std::optional<QString> lastEventID, CancelToken token)
{
    token.throwIfCancelled();
    const QPointer<HTTPTimeTrackerAPI> self(this);
    RequestRecord record = beginRecord(kEventsPath);
    const std::optional<QUrl> url = RequestRules::addressOnServer(m_baseURL, kEventsPath);
    if (!url || !m_session)
        record.fail(APIError::malformedResponse());

    QNetworkRequest request(*url);
    request.setRawHeader("Accept", "text/event-stream");
    request.setRawHeader("Cache-Control", "no-cache");
    RequestRules::authorize(request, m_accessToken);
    if (lastEventID && !lastEventID->isEmpty() && RequestRules::isSafeHeaderValue(*lastEventID))
        request.setRawHeader("Last-Event-ID", lastEventID->toUtf8());

    const QPointer<QNetworkReply> reply = m_session->get(request);
    trackInFlight(reply);
    // The body is read from the start, so that nothing that follows the head can be missed.
    const std::shared_ptr<EventStreamLines> lines = EventStreamLines::create();
    auto ownedReader = std::make_unique<ReplyLineReader>(reply, *lines, m_dependencies.timeouts.eventStreamSilence);
    const ReplyLineReader* reader = ownedReader.get();
    lines->setProducer(std::move(ownedReader));

    CancelToken::Registration stopOnCancel = token.onCancel([stop = reader->stopToken()] { stop.cancel(); });
    co_await awaitHead(reply);
    // The client's destructor aborted the reply: `this` is gone.
    if (!self)
        throw Cancelled();
    stopOnCancel.reset();
    if (!reply || reader->stopped())
        throw Cancelled();
    if (!hasHead(*reply)) {
        if (reply->error() == QNetworkReply::OperationCanceledError && !reader->timedOut())
            throw Cancelled();
        record.failWithoutStatus(reply->error(), reader->timedOut());
    }

    qint64 status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (ResponseReaders::isWebLoginAnswer(m_baseURL, *url, reply->url(), int(status), headerOf(*reply, "Location")))
        status = 401;
    record.status = status;
    record.serverRequestID = headerOf(*reply, "X-Request-ID");
    const bool isEventStream
        = headerOf(*reply, "Content-Type").value_or(QString()).toLower().contains(QLatin1String("text/event-stream"));
    if (status == 200 && isEventStream)
        record.recordSuccess();
    else
        record.recordFailure(APIError::malformedResponse());
    if (status == 200 && !isEventStream)
        throw EventStreamError::notAnEventStream();

    const std::optional<double> retryAfter
        = RetryAfterHeader::interval(headerOf(*reply, "Retry-After"), m_dependencies.clock.now());
    co_return EventStreamConnection { status, retryAfter, lines };
}

} // namespace tallyfern
