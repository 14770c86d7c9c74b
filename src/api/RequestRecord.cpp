#include "RequestRecord.h"

#include "APIError.h"

namespace tallyfern {

TransportFailure RequestRecord::transportFailure(QNetworkReply::NetworkError error)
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
    case QNetworkReply::RemoteHostClosedError:
    // A write that must not be sent twice lost its connection before any answer.
    case QNetworkReply::ContentReSendError:
        return TransportFailure::networkConnectionLost;
    default:
        return TransportFailure::unknown;
    }
}

void RequestRecord::fail(const std::exception& error) const
{
    recordFailure(error);
    if (const auto* apiError = dynamic_cast<const APIError*>(&error))
        throw *apiError;
    // A transport failure is recorded with its own code and reaches the caller as `offline`.
    throw APIError::offline();
}

void RequestRecord::failWithoutStatus(QNetworkReply::NetworkError error, bool timedOut) const
{
    if (timedOut)
        fail(TransportError(TransportFailure::timedOut));
    if (error == QNetworkReply::NoError)
        fail(APIError::malformedResponse());
    fail(TransportError(transportFailure(error)));
}

void RequestRecord::recordFailure(const std::exception& error) const
{
    if (history)
        history->network(owner, path, status, &error, requestID, serverRequestID, false);
}

void RequestRecord::recordSuccess() const
{
    if (history)
        history->network(owner, path, status, nullptr, requestID, serverRequestID, true);
}

} // namespace tallyfern
