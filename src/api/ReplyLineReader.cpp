#include "ReplyLineReader.h"

#include "APIError.h"
#include "EventStreamLines.h"

#include <QNetworkReply>

namespace tallyfern {

ReplyLineReader::ReplyLineReader(
    QNetworkReply* reply, EventStreamLines& lines, std::chrono::milliseconds silenceLimit, qsizetype maxLineBytes)
    : m_reply(reply)
    , m_lines(lines)
    , m_splitter(maxLineBytes)
    , m_watch(reply, silenceLimit, m_stop)
{
    connect(reply, &QNetworkReply::readyRead, this, &ReplyLineReader::readAvailable);
    connect(reply, &QNetworkReply::finished, this, &ReplyLineReader::finished);
    // A reply whose manager goes with the HTTP client ends as the client's other calls do.
    connect(reply, &QObject::destroyed, this, [this] {
        if (!m_done) {
            m_done = true;
            m_lines.fail(std::make_exception_ptr(Cancelled()));
        }
    });
    if (reply->isFinished())
        finished();
}

ReplyLineReader::~ReplyLineReader()
{
    m_watch.stop();
    if (m_reply) {
        disconnect(m_reply, nullptr, this, nullptr);
        m_reply->abort();
        m_reply->deleteLater();
    }
}

void ReplyLineReader::readAvailable()
{
    if (m_done || !m_reply)
        return;
    const QByteArray chunk = m_reply->readAll();
    QList<QString> lines;
    const bool withinLimit = m_splitter.feed(chunk, lines);
    for (QString& line : lines)
        m_lines.deliver(std::move(line));
    if (!withinLimit) {
        m_done = true;
        m_watch.stop();
        m_lines.fail(std::make_exception_ptr(APIError::malformedResponse()));
        m_reply->abort();
    }
}

void ReplyLineReader::finished()
{
    if (m_done || !m_reply)
        return;
    // Whatever arrived with the end is read first; it may hold the last lines.
    readAvailable();
    if (m_done)
        return;
    m_done = true;
    m_watch.stop();
    // Aborted by stop(), or by the HTTP client as it is destroyed.
    const bool aborted = m_reply->error() == QNetworkReply::OperationCanceledError && !m_watch.timedOut();
    if (m_watch.cancelled() || aborted) {
        m_lines.fail(std::make_exception_ptr(Cancelled()));
    } else if (m_watch.timedOut() || m_reply->error() != QNetworkReply::NoError) {
        m_lines.fail(std::make_exception_ptr(APIError::offline()));
    } else {
        if (std::optional<QString> last = m_splitter.finish())
            m_lines.deliver(std::move(*last));
        m_lines.finish();
    }
}

} // namespace tallyfern
