#include "InMemorySecretStore.h"

namespace tallyfern {

QCoro::Task<std::optional<QByteArray>> InMemorySecretStore::load(QString service, QString account)
{
    co_await waitWhileHeld();
    enter(Operation::Load, service, account);
    const auto item = items.find({ service, account });
    if (item == items.end())
        co_return std::nullopt;
    // A copy: QCoro moves from what co_return names.
    co_return QByteArray(item->second);
}

QCoro::Task<void> InMemorySecretStore::save(QString service, QString account, QByteArray bytes)
{
    co_await waitWhileHeld();
    enter(Operation::Save, service, account);
    items[{ service, account }] = bytes;
}

QCoro::Task<void> InMemorySecretStore::clear(QString service, QString account)
{
    co_await waitWhileHeld();
    enter(Operation::Clear, service, account);
    items.erase({ service, account });
}

QCoro::Task<void> InMemorySecretStore::waitWhileHeld()
{
    if (!m_held)
        co_return;
    CancellableWait released { CancelToken {} };
    m_waiting.push_back(released.completer());
    co_await released;
}

void InMemorySecretStore::release()
{
    m_held = false;
    for (const CancellableWait::Completer& waiting : std::exchange(m_waiting, {}))
        waiting.complete();
}

void InMemorySecretStore::fail(Operation operation, int code, const QString& message)
{
    m_failures[operation] = Failure { code, message };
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

void InMemorySecretStore::enter(Operation operation, const QString& service, const QString& account)
{
    ++m_calls[operation];
    const auto failure = m_failures.find(operation);
    if (failure != m_failures.end())
        throw SecretStoreError(failure->second.code, failure->second.message);
    if (!m_locked)
        return;
    // The texts are the ones the Secret Service store gives in the same situations.
    const bool exists = items.contains({ service, account });
    switch (operation) {
    case Operation::Save:
        throw SecretStoreError(
            SecretStoreError::lockedCode, QStringLiteral("Cannot create an item in a locked collection"));
    case Operation::Load:
        if (exists)
            throw SecretStoreError(
                SecretStoreError::lockedCode, QStringLiteral("The keyring that holds this item is locked."));
        break;
    case Operation::Clear:
        if (exists)
            throw SecretStoreError(SecretStoreError::lockedCode,
                QStringLiteral("The keyring that holds this item is locked, so it was not removed."));
        break;
    }
}

} // namespace tallyfern
