#pragma once

#include "CancelToken.h"
#include "CancellableWait.h"

#include <QObject>
#include <QString>

#include <QCoroTask>

#include <deque>
#include <exception>
#include <memory>
#include <optional>

namespace tallyfern {

// The lines of an event stream's body, buffered without bound between the producer that reads the
// body and the one consumer that awaits them. Main thread only.
//
// The sequence ends once: normally (the body ended), with a failure (reading the body failed), or
// by its consumer (cancel()). A consumer that cancels or releases the sequence also ends the
// reading of the body: the producer, which the sequence owns, is destroyed with it.
class EventStreamLines : public std::enable_shared_from_this<EventStreamLines> {
public:
    static std::shared_ptr<EventStreamLines> create();
    ~EventStreamLines();
    EventStreamLines(const EventStreamLines&) = delete;
    EventStreamLines& operator=(const EventStreamLines&) = delete;

    // The consumer's side. The next line, waiting for one when none is buffered; none once the body
    // has ended normally and every line was taken. Throws the failure that ended the body (after
    // the lines that came before it), or Cancelled once the sequence or `token` is cancelled. One
    // call at a time.
    QCoro::Task<std::optional<QString>> next(CancelToken token = {});
    // Ends the sequence at once, dropping the buffered lines, and stops the reading of the body.
    void cancel();
    bool hasEnded() const { return m_ended; }
    // Lines delivered and not yet taken.
    qsizetype bufferedLineCount() const { return qsizetype(m_lines.size()); }

    // The producer's side; each does nothing once the sequence has ended.
    void deliver(QString line);
    void finish();
    void fail(std::exception_ptr failure);
    // Hands over what reads the body; destroying it must stop the reading.
    void setProducer(std::unique_ptr<QObject> producer) { m_producer = std::move(producer); }

private:
    EventStreamLines() = default;
    void wake();

    std::deque<QString> m_lines;
    bool m_ended = false;
    std::exception_ptr m_failure;
    CancellableWait::Completer m_waiter;
    std::unique_ptr<QObject> m_producer;
};

} // namespace tallyfern
