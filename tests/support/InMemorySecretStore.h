#pragma once

#include "SecretStore.h"

#include <map>
#include <utility>

namespace tallyfern {

// A keychain in memory for tests of its callers. It can be told to fail one kind of call with a
// given text, as the real keychain does when it is unreachable or locked; a failed call changes
// nothing.
class InMemorySecretStore final : public SecretStore {
public:
    enum class Operation { Load, Save, Clear };

    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void save(const QString& service, const QString& account, const QByteArray& bytes) override;
    void clear(const QString& service, const QString& account) override;

    // Every later call of `operation` throws SecretStoreError(message), until succeed().
    void fail(Operation operation, const QString& message);
    void succeed(Operation operation);

    // The stored items, keyed by (service, account); tests may read and change them directly.
    std::map<std::pair<QString, QString>, QByteArray> items;
    // How many calls of each operation were made, failed ones included.
    int calls(Operation operation) const;

private:
    void enter(Operation operation);

    std::map<Operation, QString> m_failures;
    std::map<Operation, int> m_calls;
};

} // namespace tallyfern
