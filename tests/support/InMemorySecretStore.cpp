#include "InMemorySecretStore.h"

namespace tallyfern {

std::optional<QByteArray> InMemorySecretStore::load(const QString& service, const QString& account)
{
    enter(Operation::Load);
    const auto item = items.find({ service, account });
    if (item == items.end())
        return std::nullopt;
    return item->second;
}

void InMemorySecretStore::save(const QString& service, const QString& account, const QByteArray& bytes)
{
    enter(Operation::Save);
    items[{ service, account }] = bytes;
}

void InMemorySecretStore::clear(const QString& service, const QString& account)
{
    enter(Operation::Clear);
    items.erase({ service, account });
}

void InMemorySecretStore::fail(Operation operation, const QString& message)
{
    m_failures[operation] = message;
}

void InMemorySecretStore::succeed(Operation operation)
{
    m_failures.erase(operation);
}

int InMemorySecretStore::calls(Operation operation) const
{
    const auto count = m_calls.find(operation);
    return count == m_calls.end() ? 0 : count->second;
}

void InMemorySecretStore::enter(Operation operation)
{
    ++m_calls[operation];
    const auto failure = m_failures.find(operation);
    if (failure != m_failures.end())
        throw SecretStoreError(failure->second);
}

} // namespace tallyfern
