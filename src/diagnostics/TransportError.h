#pragma once

#include <QtGlobal>

#include <exception>
#include <string>

namespace tallyfern {

// A request that got no answer. The HTTP client maps its network errors onto these; the codes
// are stable numbers kept in the diagnostic history ("url-error-<code>").
enum class TransportFailure {
    timedOut,
    cannotFindHost,
    cannotConnectToHost,
    notConnectedToInternet,
    secureConnectionFailed,
    // The connection closed before the whole answer had arrived.
    networkConnectionLost,
    // Any other failure to reach the server.
    unknown,
};

class TransportError : public std::exception {
public:
    explicit TransportError(TransportFailure failure);

    // −1001 timed out, −1003 host not found, −1004 cannot connect, −1005 connection lost,
    // −1009 not connected, −1200 secure connection failed, −1 anything else.
    static qint64 codeOf(TransportFailure failure);

    TransportFailure failure() const { return m_failure; }
    qint64 code() const { return codeOf(m_failure); }
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const TransportError& lhs, const TransportError& rhs)
    {
        return lhs.m_failure == rhs.m_failure;
    }

private:
    TransportFailure m_failure;
    std::string m_what;
};

} // namespace tallyfern
