#pragma once

#include "AuthorizationClient.h"
#include "PKCEPair.h"
#include "SessionRevoking.h"

#include <QObject>
#include <QString>
#include <QUrl>

#include <memory>

namespace tallyfern {

class BrowserAuthSession;
class SecureRandom;
class TokenExchange;
class UrlOpener;
class UuidSource;

// The browser sign-in on the desktop: opens the authorisation address in the user's browser, waits
// until the desktop hands the callback address back (handleCallback(), fed by the URL-scheme
// handler and the single-instance bus service), tests it and exchanges its code for a session; it
// is also the server sign-out. Keeps nothing of a sign-in once it has ended; at most one sign-in
// waits at a time. Main thread only.
//
// Callback addresses, codes, verifiers and states are secrets of a sign-in: nothing here writes
// them to a log or anywhere else.
class SystemBrowserAuthorizationClient : public QObject, public AuthorizationClient, public SessionRevoking {
    Q_OBJECT

public:
    // Every collaborator outlives this object.
    SystemBrowserAuthorizationClient(
        TokenExchange& exchange, UrlOpener& opener, SecureRandom& random, UuidSource& uuids, QObject* parent = nullptr);
    // A sign-in still waiting ends with Cancelled.
    ~SystemBrowserAuthorizationClient() override;

    // The description of the failure that ends a sign-in whose browser was started but did not
    // open (the desktop has no browser for the address).
    static inline const QString browserNotOpenedMessage
        = QStringLiteral("No web browser could be opened to sign in. Set a default web browser, then try again.");

    // Makes a new PKCE pair and state, opens the authorisation address and waits for the callback.
    // A sign-in already waiting ends first, as cancelled by the user. Throws AuthorizationError:
    // invalidCallback when the address cannot be formed or the callback fails its tests (no token
    // request is sent then), cancelled when the browser cannot be started, when the callback
    // carries "error=access_denied" or on cancelAuthorization(); std::runtime_error with
    // browserNotOpenedMessage when the opener reports that the browser it started did not open;
    // the token exchange's failures unchanged. Throws Cancelled when `token` is cancelled before
    // the callback arrives (the browser is not opened when it is cancelled already).
    QCoro::Task<UserSession> authorize(OAuthConfiguration configuration, CancelToken token = {}) override;
    void cancelAuthorization() override;

    // Hands a callback address to the waiting sign-in. True when the address was for it (scheme,
    // host and path of the sign-in's callback address) and ended its wait; false, with nothing
    // changed, when no sign-in waits or the address is not its callback.
    bool handleCallback(const QUrl& url);
    bool isWaitingForCallback() const;

    QCoro::Task<void> revoke(UserSession session, OAuthConfiguration configuration, CancelToken token = {}) override;

    // The authorisation address of a sign-in: the configured address with its query replaced by
    // the OAuth request and PKCE challenge, plus "hd" (workspace configurations) or
    // "select_workspace" (public-customer configurations that ask for it). Throws
    // AuthorizationError::invalidCallback when no address can be formed.
    static QUrl authorizationRequestURL(
        const OAuthConfiguration& configuration, const PKCEPair& pkce, const QString& state);
    // The authorisation code of a callback address answering the sign-in with `state`. Throws
    // AuthorizationError: cancelled for "error=access_denied", invalidCallback when the address is
    // invalid, its first "state" is missing or differs, or it has no "code" with a value (an empty
    // value is a code). Only the first item of each name counts.
    static QString authorizationCode(const QUrl& callback, const QString& state);

private:
    TokenExchange& m_exchange;
    UrlOpener& m_opener;
    SecureRandom& m_random;
    UuidSource& m_uuids;
    std::shared_ptr<BrowserAuthSession> m_pending;
};

} // namespace tallyfern
