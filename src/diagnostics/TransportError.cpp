#include "TransportError.h"

namespace tallyfern {

TransportError::TransportError(TransportFailure failure)
    : m_failure(failure)
    , m_what("The request could not reach the server (" + std::to_string(codeOf(failure)) + ").")
{ }

qint64 TransportError::codeOf(TransportFailure failure)
{
    switch (failure) {
    case TransportFailure::timedOut:
        return -1001;
    case TransportFailure::cannotFindHost:
        return -1003;
    case TransportFailure::cannotConnectToHost:
        return -1004;
    case TransportFailure::networkConnectionLost:
        return -1005;
    case TransportFailure::notConnectedToInternet:
        return -1009;
    case TransportFailure::secureConnectionFailed:
        return -1200;
    case TransportFailure::unknown:
        return -1;
    }
    return -1;
}

} // namespace tallyfern
