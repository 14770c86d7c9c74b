#pragma once

#include "SecretStore.h"

#include <map>
#include <utility>

namespace tallyfern {

// A keychain in memory for tests of its callers. It can be told to fail one kind of call with a
// given code and text, as the real keychain does when it is unreachable, and it can be locked as
// the real keychain is when its collection stays locked; a failed call changes nothing.
class InMemorySecretStore final : public SecretStore {
public:
    enum class Operation { Load, Save, Clear };

    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void save(const QString& service, const QString& account, const QByteArray& bytes) override;
    void clear(const QString& service, const QString& account) override;

    // Every later call of `operation` throws SecretStoreError(code, message), until succeed().
    void fail(Operation operation, int code, const QString& message);
    void succeed(Operation operation);

    // While locked, as the Secret Service behaves when the unlock prompt is refused: every save
    // fails, and a load or clear fails when the item exists; a missing item still loads as none
    // and clears without error. All with SecretStoreError::lockedCode.
    void lock() { m_locked = true; }
    void unlock() { m_locked = false; }

    // The stored items, keyed by (service, account); tests may read and change them directly.
    std::map<std::pair<QString, QString>, QByteArray> items;
    // How many calls of each operation were made, failed ones included.
    int calls(Operation operation) const;

private:
    void enter(Operation operation, const QString& service, const QString& account);

    struct Failure {
        int code;
        QString message;
    };
    std::map<Operation, Failure> m_failures;
    std::map<Operation, int> m_calls;
    bool m_locked = false;
};

} // namespace tallyfern
