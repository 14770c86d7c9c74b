#pragma once

#include "CancelToken.h"
#include "LineSplitter.h"
#include "ReplyWatch.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <memory>

class QNetworkReply;

namespace tallyfern {

class EventStreamLines;

// Reads a reply's body into an event stream's lines from the moment the request is sent, as each
// piece arrives. The sequence it feeds owns it; destroying it aborts the reply and deletes it later.
//
// The body ends normally when the reply finishes without error (a final line without line end is
// kept); it fails with APIError::offline when the transfer fails or stays silent for `silenceLimit`
// (no head, no body data), with APIError::malformedResponse when a single line grows past the
// limit, and with Cancelled when the stop token or the HTTP client's destruction aborted it. A line
// cut off by a failure is dropped. Main thread only.
class ReplyLineReader : public QObject {
    Q_OBJECT

public:
    ReplyLineReader(QNetworkReply* reply, EventStreamLines& lines, std::chrono::milliseconds silenceLimit,
        qsizetype maxLineBytes = LineSplitter::kMaxLineBytes);
    ~ReplyLineReader() override;

    // Aborts the transfer as a cancellation; may be cancelled from any thread (the abort is posted).
    const CancelToken& stopToken() const { return m_stop; }
    bool timedOut() const { return m_watch.timedOut(); }
    bool stopped() const { return m_watch.cancelled(); }

private:
    void readAvailable();
    void finished();

    QPointer<QNetworkReply> m_reply;
    EventStreamLines& m_lines;
    LineSplitter m_splitter;
    const CancelToken m_stop = CancelToken::create();
    ReplyWatch m_watch;
    bool m_done = false;
};

} // namespace tallyfern
