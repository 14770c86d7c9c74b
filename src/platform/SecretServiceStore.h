#pragma once

#include "SecretStore.h"

namespace tallyfern {

// The keychain of the desktop session: the freedesktop Secret Service (gnome-keyring, KWallet)
// through libsecret. Items live in the default collection under a schema of our own with the
// attributes "service" and "account". There is no other place a secret could go: when the Secret
// Service cannot be reached, every call fails with libsecret's error code and description of why.
//
// libsecret's calls block until the service answers, including while it asks the user to unlock,
// and may never return when its daemon hangs; they run on a thread of their own, one at a time in
// the order they were made, while the caller's event loop keeps turning.
class SecretServiceStore final : public SecretStore {
public:
    // The name of the schema that our items carry.
    static const char* const schemaName;

    QCoro::Task<std::optional<QByteArray>> load(QString service, QString account) override;
    QCoro::Task<void> save(QString service, QString account, QByteArray bytes) override;
    QCoro::Task<void> clear(QString service, QString account) override;
};

} // namespace tallyfern
