#pragma once

namespace tallyfern {

// What a sign-out achieved.
enum class SignOutResult {
    // The saved session is erased, and the server confirmed the revocation or there was nothing
    // to revoke.
    serverConfirmed,
    // The saved session is erased, but the server did not confirm the revocation of a session that
    // existed (no sign-out call available, or the call failed); the server's session ends when it
    // expires.
    localOnly,
    // Another sign-out was running, or the saved session could not be erased.
    failed
};

} // namespace tallyfern
