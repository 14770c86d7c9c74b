#include "BrowserAuthSession.h"

#include <utility>

namespace tallyfern {

BrowserAuthSession::BrowserAuthSession(QUrl callbackURL, CancelToken token)
    : m_callbackURL(std::move(callbackURL))
    , m_token(token)
    , m_wait(std::move(token))
{ }

bool BrowserAuthSession::accepts(const QUrl& url) const
{
    // QUrl keeps scheme and host in lower case, so both compare regardless of how they were typed.
    return url.isValid() && m_callbackURL.isValid()
        && url.matches(m_callbackURL, QUrl::RemoveQuery | QUrl::RemoveFragment);
}

bool BrowserAuthSession::settle(const QUrl& callback)
{
    return settle(callback, nullptr);
}

bool BrowserAuthSession::settle(std::exception_ptr failure)
{
    return settle(std::nullopt, std::move(failure));
}

bool BrowserAuthSession::settle(std::optional<QUrl> callback, std::exception_ptr failure)
{
    // A cancelled token has already decided the wait, even before the waiter has resumed.
    if (m_settled || m_token.isCancelled())
        return false;
    m_settled = true;
    m_callback = std::move(callback);
    m_failure = std::move(failure);
    m_wait.completer().complete();
    return true;
}

QCoro::Task<QUrl> BrowserAuthSession::wait()
{
    co_await m_wait;
    if (m_failure)
        std::rethrow_exception(m_failure);
    // A copy: the task's promise moves from an lvalue it is handed, which would leave the session
    // without its address for whoever asks next.
    co_return QUrl(*m_callback);
}

} // namespace tallyfern
