#pragma once

#include "SecretStore.h"

namespace tallyfern {

// The keychain of the desktop session: the freedesktop Secret Service (gnome-keyring, KWallet)
// through libsecret. Items live in the default collection under a schema of our own with the
// attributes "service" and "account". There is no other place a secret could go: when the Secret
// Service cannot be reached, every call fails with libsecret's error code and description of why. Calls block
// the calling thread until the service answers, including while it asks the user to unlock.
class SecretServiceStore final : public SecretStore {
public:
    // The name of the schema that our items carry.
    static const char* const schemaName;

    std::optional<QByteArray> load(const QString& service, const QString& account) override;
    void save(const QString& service, const QString& account, const QByteArray& bytes) override;
    void clear(const QString& service, const QString& account) override;
};

} // namespace tallyfern
