#pragma once

#include "CancelToken.h"
#include "CancellableWait.h"

#include <QUrl>

#include <QCoroTask>

#include <exception>
#include <optional>

namespace tallyfern {

// One browser sign-in's wait for the desktop to hand back the callback address. It ends exactly
// once, with whichever comes first: a callback address, a failure, or the cancellation of its
// token; everything after that is dropped. Main thread only.
class BrowserAuthSession {
public:
    // Takes only addresses whose scheme, host and path are those of `callbackURL`.
    BrowserAuthSession(QUrl callbackURL, CancelToken token);

    // Whether `url` is an address this sign-in waits for; its query is not examined.
    bool accepts(const QUrl& url) const;

    // Ends the wait with the address or the failure. False, changing nothing, when the wait has
    // ended already (settled, or its token cancelled).
    bool settle(const QUrl& callback);
    bool settle(std::exception_ptr failure);
    bool isSettled() const { return m_settled; }

    // Resumes on a later turn of the event loop with the settled address, or throws the settled
    // failure, or Cancelled when the token is cancelled first. Every wait gets the same outcome; the
    // session must outlive the wait.
    QCoro::Task<QUrl> wait();

private:
    bool settle(std::optional<QUrl> callback, std::exception_ptr failure);

    const QUrl m_callbackURL;
    const CancelToken m_token;
    CancellableWait m_wait;
    bool m_settled = false;
    std::optional<QUrl> m_callback;
    std::exception_ptr m_failure;
};

} // namespace tallyfern
