#pragma once

#include "DiagnosticHistory.h"
#include "TransportError.h"

#include <QNetworkReply>
#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tallyfern {

// What the diagnostic history learns of one request: taken when the request starts (the history
// and owner of that moment, a fresh request identifier that is never sent), completed with the
// status and the server's "X-Request-ID" once an answer arrives. Every request of the client, the
// event stream's included, reports through this one record.
struct RequestRecord {
    std::shared_ptr<DiagnosticHistory> history;
    std::optional<QString> owner;
    QString path;
    QString requestID;
    std::optional<qint64> status;
    std::optional<QString> serverRequestID;

    // Qt's network errors as the transport failures the history keeps.
    static TransportFailure transportFailure(QNetworkReply::NetworkError error);

    // Records the failure, then throws it: an APIError as it is, anything else (a transport
    // failure) as APIError::offline.
    [[noreturn]] void fail(const std::exception& error) const;
    // For a transfer that ended without an HTTP status: a transport failure (a time-out of our own
    // when `timedOut`), or, when Qt saw no error, an answer that was no HTTP answer.
    [[noreturn]] void failWithoutStatus(QNetworkReply::NetworkError error, bool timedOut) const;
    // Records failure only; for an answer that is handed back to the caller rather than thrown.
    void recordFailure(const std::exception& error) const;
    void recordSuccess() const;
};

} // namespace tallyfern
