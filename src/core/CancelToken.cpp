#include "CancelToken.h"

namespace tallyfern {

const char* Cancelled::what() const noexcept
{
    return "cancelled";
}

CancelToken CancelToken::create()
{
    return CancelToken(std::stop_source());
}

void CancelToken::cancel() const
{
    // stop_source::request_stop() is not const, but cancelling is what every copy of the handle may do.
    std::stop_source source = m_source;
    source.request_stop();
}

void CancelToken::throwIfCancelled() const
{
    if (isCancelled())
        throw Cancelled();
}

CancelToken::Registration CancelToken::onCancel(std::function<void()> callback) const
{
    if (!m_source.stop_possible())
        return {};
    return Registration(std::make_unique<Registration::Callback>(m_source.get_token(), std::move(callback)));
}

} // namespace tallyfern
