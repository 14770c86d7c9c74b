#pragma once

#include "CancellableWait.h"

#include <QByteArray>
#include <QCoroTask>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

namespace tallyfern {

// The key of the sealed stores, loaded once per process. The application makes one cache and
// hands it to every store that uses the keyring key (and to the retry of the offline layer).
//
// Loading asks the keyring, which can wait for an unlock prompt or hang, so it is asynchronous:
// load() is awaited before anything that seals or opens, and key() only hands out what a load
// left. The outcome of a load is kept, a failure too: later loads end at once and key() fails with
// the same error, until retryAfterFailure(). A loaded key is kept for the life of the cache. Loads
// that overlap share one call of the loader, so a key is loaded at most once.
//
// Main thread only: the loader's own waits are where the keyring work happens off it.
class OfflineKeyCache {
public:
    // Gives the 32 key bytes or throws (an OfflineStoreError for the keyring loader).
    using Loader = std::function<QCoro::Task<QByteArray>()>;

    explicit OfflineKeyCache(Loader loader);

    OfflineKeyCache(const OfflineKeyCache&) = delete;
    OfflineKeyCache& operator=(const OfflineKeyCache&) = delete;

    // Ends once an outcome is cached: at once when there is one, else after the loader (the one
    // running already, or a new call). Never throws; key() tells the outcome. The cache must
    // outlive the load (see loadShared()).
    QCoro::Task<void> load();
    // load() on a cache held for the whole wait; nothing for none.
    static QCoro::Task<void> loadShared(std::shared_ptr<OfflineKeyCache> cache);

    // Whether a load has left an outcome, so that key() answers without the keyring.
    bool hasOutcome() const { return m_cached.has_value(); }
    // The cached key, or the cached failure, rethrown. Never asks the keyring: before a load has
    // left an outcome it fails with OfflineStoreError `keyRead`, which is not cached.
    QByteArray key() const;

    // Forgets a cached failure so that the next load() asks the loader again. A cached key stays.
    void retryAfterFailure();

private:
    Loader m_loader;
    std::optional<std::variant<QByteArray, std::exception_ptr>> m_cached;
    bool m_loading = false;
    // Loads that came while the loader ran; they end with it.
    std::vector<CancellableWait::Completer> m_waiting;
};

} // namespace tallyfern
