#pragma once

#include <QString>

namespace tallyfern {

// The settings keys of one account's records: a fixed prefix followed by the account's storage
// owner id. The owner id is outside text, and in the settings store "/" and "\" separate groups,
// so the id is escaped before it becomes part of a key: "%" becomes "%25", "/" "%2F" and "\"
// "%5C". Escaping "%" as well keeps the mapping one to one: no two owner ids share a key, and no
// owner id reaches another group or another prefix's record.
class OwnerSettingsKey {
public:
    static inline const QString trackingPreferencesPrefix = QStringLiteral("tracking-preferences:");
    static inline const QString longTimerStretchPrefix = QStringLiteral("long-timer-stretch:");
    static inline const QString longTimerClaimPrefix = QStringLiteral("long-timer-claim:");

    static QString trackingPreferences(const QString& ownerID) { return make(trackingPreferencesPrefix, ownerID); }
    static QString longTimerStretch(const QString& ownerID) { return make(longTimerStretchPrefix, ownerID); }
    static QString longTimerClaim(const QString& ownerID) { return make(longTimerClaimPrefix, ownerID); }

    // The owner id as it appears in a key.
    static QString escapedOwnerID(const QString& ownerID);

private:
    static QString make(const QString& prefix, const QString& ownerID) { return prefix + escapedOwnerID(ownerID); }
};

} // namespace tallyfern
