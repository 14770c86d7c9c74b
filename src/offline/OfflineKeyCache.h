#pragma once

#include <QByteArray>

#include <exception>
#include <functional>
#include <mutex>
#include <optional>
#include <variant>

namespace tallyfern {

// The key of the sealed stores, loaded once per process. The application makes one cache and
// hands it to every store that uses the keyring key (and to the model's retry command).
//
// The outcome of a load is kept, a failure too: later calls fail at once with the same error
// without calling the loader again, until retryAfterFailure(). A loaded key is kept for the life
// of the cache. Safe to call from any thread: the lock is held across the whole load, so the
// loader runs at most once at a time and a key is loaded at most once.
class OfflineKeyCache {
public:
    // Returns the 32 key bytes or throws (an OfflineStoreError for the keyring loader).
    using Loader = std::function<QByteArray()>;

    explicit OfflineKeyCache(Loader loader);

    OfflineKeyCache(const OfflineKeyCache&) = delete;
    OfflineKeyCache& operator=(const OfflineKeyCache&) = delete;

    // The cached key; or the cached failure, rethrown; or, when nothing is cached yet, the
    // loader's outcome, which is then cached.
    QByteArray key();

    // Forgets a cached failure so that the next key() asks the loader again. A cached key stays.
    void retryAfterFailure();

private:
    Loader m_loader;
    std::mutex m_lock;
    std::optional<std::variant<QByteArray, std::exception_ptr>> m_cached;
};

} // namespace tallyfern
