#pragma once

#include "UserSession.h"

#include <QString>

#include <optional>
#include <variant>

class QDebug;

namespace tallyfern {

// What the session manager publishes: signed in (with a session that may have expired), a
// failed sign-in or sign-out with the message shown, signed out, or a browser sign-in under way.
class AuthState {
public:
    struct SignedIn {
        UserSession session;
        friend bool operator==(const SignedIn&, const SignedIn&) = default;
    };
    struct Failed {
        QString message;
        friend bool operator==(const Failed&, const Failed&) = default;
    };
    struct SignOutFailed {
        QString message;
        friend bool operator==(const SignOutFailed&, const SignOutFailed&) = default;
    };
    struct SignedOut {
        friend bool operator==(const SignedOut&, const SignedOut&) = default;
    };
    struct Authorizing {
        friend bool operator==(const Authorizing&, const Authorizing&) = default;
    };
    using Value = std::variant<SignedIn, Failed, SignOutFailed, SignedOut, Authorizing>;

    AuthState()
        : m_value(SignedOut {})
    { }

    static AuthState signedIn(UserSession session) { return AuthState(SignedIn { std::move(session) }); }
    static AuthState failed(QString message) { return AuthState(Failed { std::move(message) }); }
    static AuthState signOutFailed(QString message) { return AuthState(SignOutFailed { std::move(message) }); }
    static AuthState signedOut() { return AuthState(SignedOut {}); }
    static AuthState authorizing() { return AuthState(Authorizing {}); }

    const Value& value() const { return m_value; }
    template <class Case> bool is() const { return std::holds_alternative<Case>(m_value); }

    // The session of `signedIn`; absent in every other case.
    std::optional<UserSession> session() const;

    friend bool operator==(const AuthState&, const AuthState&) = default;

private:
    explicit AuthState(Value value)
        : m_value(std::move(value))
    { }

    Value m_value;
};

// The case and its message; a session is shown without its access token.
QDebug operator<<(QDebug debug, const AuthState& state);

} // namespace tallyfern
