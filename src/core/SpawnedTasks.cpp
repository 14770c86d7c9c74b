#include "SpawnedTasks.h"

#include <map>
#include <mutex>
#include <utility>
#include <vector>

namespace tallyfern {

struct SpawnedTasks::Registry {
    // Guards the fields below; never held while a token is cancelled or a callback runs.
    mutable std::mutex mutex;
    std::map<quint64, CancelToken> running;
    quint64 lastID = 0;
    bool cancellingAll = false;
    std::vector<std::function<void()>> endedCallbacks;
};

SpawnedTasks::SpawnedTasks()
    : m_registry(std::make_shared<Registry>())
{
    current() = m_registry;
}

SpawnedTasks::~SpawnedTasks()
{
    if (current().lock() == m_registry)
        current().reset();
}

std::weak_ptr<SpawnedTasks::Registry>& SpawnedTasks::current()
{
    static std::weak_ptr<Registry> registry;
    return registry;
}

SpawnedTasks::Enrolment SpawnedTasks::enrol(const CancelToken& token)
{
    const std::shared_ptr<Registry> registry = current().lock();
    if (!registry)
        return {};
    bool cancel = false;
    Enrolment enrolment { registry, 0 };
    {
        const std::lock_guard lock(registry->mutex);
        enrolment.id = ++registry->lastID;
        registry->running.emplace(enrolment.id, token);
        cancel = registry->cancellingAll;
    }
    if (cancel)
        token.cancel();
    return enrolment;
}

void SpawnedTasks::ended(const Enrolment& enrolment)
{
    const std::shared_ptr<Registry> registry = enrolment.registry.lock();
    if (!registry)
        return;
    std::vector<std::function<void()>> callbacks;
    {
        const std::lock_guard lock(registry->mutex);
        registry->running.erase(enrolment.id);
        if (registry->running.empty())
            callbacks = std::exchange(registry->endedCallbacks, {});
    }
    for (const std::function<void()>& callback : callbacks)
        callback();
}

std::size_t SpawnedTasks::runningCount() const
{
    const std::lock_guard lock(m_registry->mutex);
    return m_registry->running.size();
}

void SpawnedTasks::cancelAll()
{
    std::vector<CancelToken> tokens;
    {
        const std::lock_guard lock(m_registry->mutex);
        m_registry->cancellingAll = true;
        for (const auto& [id, token] : m_registry->running)
            tokens.push_back(token);
    }
    for (const CancelToken& token : tokens)
        token.cancel();
}

bool SpawnedTasks::isCancellingAll() const
{
    const std::lock_guard lock(m_registry->mutex);
    return m_registry->cancellingAll;
}

void SpawnedTasks::whenAllEnded(std::function<void()> ended)
{
    {
        const std::lock_guard lock(m_registry->mutex);
        if (!m_registry->running.empty()) {
            m_registry->endedCallbacks.push_back(std::move(ended));
            return;
        }
    }
    ended();
}

} // namespace tallyfern
