#include "AuthorizationError.h"

namespace tallyfern {

AuthorizationError::AuthorizationError(Kind kind, const QString& message)
    : m_kind(kind)
    , m_message(message)
{
    m_what = errorDescription().toStdString();
}

QString AuthorizationError::errorDescription() const
{
    switch (m_kind) {
    case Kind::tokenExchangeFailed:
    case Kind::logoutFailed:
        return m_message;
    case Kind::cancelled:
        return QStringLiteral("Sign-in was cancelled.");
    case Kind::invalidCallback:
        return QStringLiteral("The browser sign-in callback was invalid.");
    case Kind::workspaceRestricted:
        return QStringLiteral("Sign in with your Fernhollow Workspace account or your contractor passkey.");
    case Kind::workspaceRequired:
        return QStringLiteral("Choose a workspace in your browser before returning to Tallyfern.");
    }
    return {};
}

} // namespace tallyfern
