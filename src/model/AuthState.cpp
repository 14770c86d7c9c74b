#include "AuthState.h"

#include <QDebug>

namespace tallyfern {

std::optional<UserSession> AuthState::session() const
{
    if (const auto* signedIn = std::get_if<SignedIn>(&m_value))
        return signedIn->session;
    return std::nullopt;
}

QDebug operator<<(QDebug debug, const AuthState& state)
{
    const QDebugStateSaver saver(debug);
    debug.nospace();
    std::visit(
        [&debug](const auto& value) {
            using Case = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Case, AuthState::SignedIn>)
                debug << "AuthState.signedIn(" << value.session << ')';
            else if constexpr (std::is_same_v<Case, AuthState::Failed>)
                debug << "AuthState.failed(" << value.message << ')';
            else if constexpr (std::is_same_v<Case, AuthState::SignOutFailed>)
                debug << "AuthState.signOutFailed(" << value.message << ')';
            else if constexpr (std::is_same_v<Case, AuthState::SignedOut>)
                debug << "AuthState.signedOut";
            else
                debug << "AuthState.authorizing";
        },
        state.value());
    return debug;
}

} // namespace tallyfern
