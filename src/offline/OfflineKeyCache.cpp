/*
 * Caches the outcome of one loader call, either the key bytes or the exception it threw, and lets
 * overlapping load() calls share that call. Later loads park a completer, and the first load fires
 * those completers once the outcome is stored.
 */
#include "OfflineKeyCache.h"

#include "OfflineStoreError.h"

#include <utility>

namespace tallyfern {

OfflineKeyCache::OfflineKeyCache(Loader loader)
    : m_loader(std::move(loader))
{ }

QCoro::Task<void> OfflineKeyCache::load()
{
    if (m_cached)
        co_return;
    // A load is already running, so this one waits for it to finish instead of calling the loader
    // a second time.
    if (m_loading) {
        CancellableWait loaded { CancelToken() };
        m_waiting.push_back(loaded.completer());
        co_await loaded;
        co_return;
    }
    m_loading = true;
    std::variant<QByteArray, std::exception_ptr> outcome;
    try {
        outcome = co_await m_loader();
    } catch (...) {
        outcome = std::current_exception();
    }
    // The outcome is stored before m_loading drops and before the waiters resume, so every resumed
    // caller finds key() answering.
    m_cached = std::move(outcome);
    m_loading = false;
    for (const CancellableWait::Completer& waiting : std::exchange(m_waiting, {}))
        waiting.complete();
}

QCoro::Task<void> OfflineKeyCache::loadShared(std::shared_ptr<OfflineKeyCache> cache)
{
    if (cache)
        co_await cache->load();
}

QByteArray OfflineKeyCache::key() const
{
    if (!m_cached)
        throw OfflineStoreError(OfflineStoreError::Kind::keyRead);
    if (const auto* failure = std::get_if<std::exception_ptr>(&*m_cached))
        std::rethrow_exception(*failure);
    return std::get<QByteArray>(*m_cached);
}

void OfflineKeyCache::retryAfterFailure()
{
    if (m_cached && std::holds_alternative<std::exception_ptr>(*m_cached))
        m_cached.reset();
}

} // namespace tallyfern
