#pragma once

#include <QString>

#include <exception>
#include <optional>
#include <string>
#include <variant>

namespace tallyfern {

// The failure of every operation of the service's JSON API (a cancelled transfer excepted). The
// messages are the server's texts, shown unchanged.
class APIError : public std::exception {
public:
    struct Conflict {
        QString message;
        friend bool operator==(const Conflict&, const Conflict&) = default;
    };
    struct Validation {
        QString message;
        friend bool operator==(const Validation&, const Validation&) = default;
    };
    struct RateLimited {
        // The delay the server asked for, in seconds: finite and never negative.
        std::optional<double> retryAfter;
        friend bool operator==(const RateLimited&, const RateLimited&) = default;
    };
    struct Server {
        qint64 statusCode = 0;
        QString message;
        friend bool operator==(const Server&, const Server&) = default;
    };
    struct Offline {
        friend bool operator==(const Offline&, const Offline&) = default;
    };
    struct Unauthorized {
        friend bool operator==(const Unauthorized&, const Unauthorized&) = default;
    };
    struct MalformedResponse {
        friend bool operator==(const MalformedResponse&, const MalformedResponse&) = default;
    };

    using Case = std::variant<Conflict, Validation, RateLimited, Server, Offline, Unauthorized, MalformedResponse>;
    // In the order of `Case`.
    enum class Kind { conflict, validation, rateLimited, server, offline, unauthorized, malformedResponse };

    explicit APIError(Case value);

    static APIError conflict(const QString& message) { return APIError(Conflict { message }); }
    static APIError validation(const QString& message) { return APIError(Validation { message }); }
    // A negative delay counts as none to wait; one that is not finite as no hint.
    static APIError rateLimited(std::optional<double> retryAfter = std::nullopt);
    static APIError server(qint64 statusCode, const QString& message)
    {
        return APIError(Server { statusCode, message });
    }
    static APIError offline() { return APIError(Offline {}); }
    static APIError unauthorized() { return APIError(Unauthorized {}); }
    static APIError malformedResponse() { return APIError(MalformedResponse {}); }

    const Case& value() const { return m_value; }
    Kind kind() const { return Kind(m_value.index()); }

    // The user-facing sentence.
    QString errorDescription() const;
    // Worth keeping the action for replay: rate limited, offline, or a server status of 500 or more.
    bool isTransient() const;
    bool isNotFound() const;

    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const APIError& lhs, const APIError& rhs) { return lhs.m_value == rhs.m_value; }

private:
    Case m_value;
    std::string m_what;
};

} // namespace tallyfern
