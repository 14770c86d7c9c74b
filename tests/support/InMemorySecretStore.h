#pragma once

#include "CancellableWait.h"
#include "SecretStore.h"

#include <map>
#include <utility>
#include <vector>

namespace tallyfern {

// A keychain in memory for tests of its callers. It can be told to fail one kind of call with a
// given code and text, as the real keychain does when it is unreachable, and it can be locked as
// the real keychain is when its collection stays locked; a failed call changes nothing. Calls
// end before they return unless the store is held.
class InMemorySecretStore final : public SecretStore {
public:
    enum class Operation { Load, Save, Clear };

    QCoro::Task<std::optional<QByteArray>> load(QString service, QString account) override;
    QCoro::Task<void> save(QString service, QString account, QByteArray bytes) override;
    QCoro::Task<void> clear(QString service, QString account) override;

    // While held, every call waits before it does anything (it is counted once it goes on), as
    // the keychain does while an unlock prompt is open; release() lets the waiting calls go on, in
    // the order they were made, on a later turn of the event loop.
    void hold() { m_held = true; }
    void release();
    int waitingCalls() const { return int(m_waiting.size()); }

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
    QCoro::Task<void> waitWhileHeld();
    void enter(Operation operation, const QString& service, const QString& account);

    struct Failure {
        int code;
        QString message;
    };
    std::map<Operation, Failure> m_failures;
    std::map<Operation, int> m_calls;
    bool m_locked = false;
    bool m_held = false;
    std::vector<CancellableWait::Completer> m_waiting;
};

} // namespace tallyfern
