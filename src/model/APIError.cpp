#include "APIError.h"

#include <algorithm>
#include <cmath>

namespace tallyfern {

namespace {

template <class... Ts> struct Overloaded : Ts... {
    using Ts::operator()...;
};

std::optional<double> sanitizedRetryAfter(std::optional<double> seconds)
{
    if (!seconds || !std::isfinite(*seconds))
        return std::nullopt;
    return std::max(*seconds, 0.0);
}

} // namespace

APIError::APIError(Case value)
    : m_value(std::move(value))
{
    if (auto* limited = std::get_if<RateLimited>(&m_value))
        limited->retryAfter = sanitizedRetryAfter(limited->retryAfter);
    m_what = errorDescription().toStdString();
}

APIError APIError::rateLimited(std::optional<double> retryAfter)
{
    return APIError(RateLimited { retryAfter });
}

QString APIError::errorDescription() const
{
    return std::visit(
        Overloaded {
            [](const Conflict& error) { return error.message; },
            [](const Validation& error) { return error.message; },
            [](const RateLimited&) { return QStringLiteral("Tallyfern is busy. Retrying shortly."); },
            [](const Server& error) {
                return QStringLiteral("Server error (%1): ").arg(error.statusCode) + error.message;
            },
            [](const Offline&) {
                return QStringLiteral("The server is unavailable. The action will be retried shortly.");
            },
            [](const Unauthorized&) { return QStringLiteral("Your session has expired. Sign in again."); },
            [](const MalformedResponse&) { return QStringLiteral("The server returned an invalid response."); },
        },
        m_value);
}

bool APIError::isTransient() const
{
    switch (kind()) {
    case Kind::rateLimited:
    case Kind::offline:
        return true;
    case Kind::server:
        return std::get<Server>(m_value).statusCode >= 500;
    default:
        return false;
    }
}

bool APIError::isNotFound() const
{
    const auto* error = std::get_if<Server>(&m_value);
    return error && error->statusCode == 404;
}

} // namespace tallyfern
