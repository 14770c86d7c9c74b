#include "OfflineKeyCache.h"

namespace tallyfern {

OfflineKeyCache::OfflineKeyCache(Loader loader)
    : m_loader(std::move(loader))
{ }

QByteArray OfflineKeyCache::key()
{
    const std::lock_guard guard(m_lock);
    if (!m_cached) {
        try {
            m_cached = m_loader();
        } catch (...) {
            m_cached = std::current_exception();
        }
    }
    if (const auto* failure = std::get_if<std::exception_ptr>(&*m_cached))
        std::rethrow_exception(*failure);
    return std::get<QByteArray>(*m_cached);
}

void OfflineKeyCache::retryAfterFailure()
{
    const std::lock_guard guard(m_lock);
    if (m_cached && std::holds_alternative<std::exception_ptr>(*m_cached))
        m_cached.reset();
}

} // namespace tallyfern
