#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tallyfern {

// The failure of the browser sign-in, the token exchange and the server sign-out, each case with
// the sentence the user sees. The two message cases carry texts of our own or of the network
// layer, never the server's answer body.
class AuthorizationError : public std::exception {
public:
    // In this order.
    enum class Kind {
        tokenExchangeFailed,
        logoutFailed,
        cancelled,
        invalidCallback,
        workspaceRestricted,
        workspaceRequired
    };

    static AuthorizationError tokenExchangeFailed(const QString& message)
    {
        return AuthorizationError(Kind::tokenExchangeFailed, message);
    }
    static AuthorizationError logoutFailed(const QString& message)
    {
        return AuthorizationError(Kind::logoutFailed, message);
    }
    static AuthorizationError cancelled() { return AuthorizationError(Kind::cancelled); }
    static AuthorizationError invalidCallback() { return AuthorizationError(Kind::invalidCallback); }
    static AuthorizationError workspaceRestricted() { return AuthorizationError(Kind::workspaceRestricted); }
    static AuthorizationError workspaceRequired() { return AuthorizationError(Kind::workspaceRequired); }

    Kind kind() const { return m_kind; }
    // The payload of tokenExchangeFailed and logoutFailed; empty for the other cases.
    const QString& message() const { return m_message; }
    // The user-facing sentence.
    QString errorDescription() const;

    const char* what() const noexcept override { return m_what.c_str(); }

    // The same case with the same message.
    friend bool operator==(const AuthorizationError& lhs, const AuthorizationError& rhs)
    {
        return lhs.m_kind == rhs.m_kind && lhs.m_message == rhs.m_message;
    }

private:
    explicit AuthorizationError(Kind kind, const QString& message = {});

    Kind m_kind;
    QString m_message;
    std::string m_what;
};

} // namespace tallyfern
