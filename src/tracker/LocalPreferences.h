#pragma once

#include "AppPreferences.h"

#include <QString>
#include <QUrl>

class QSettings;

namespace tallyfern {

// Where the user's local preferences live: one value under "preferences" in the settings store,
// holding the JSON text of the whole record written with the plain coder pair. Nothing else is
// stored under that key.
class LocalPreferences {
public:
    static inline const QString storeKey = QStringLiteral("preferences");

    // The stored record, read with every key optional and its numbers pulled into range; the
    // default record for `defaultWebBaseURL` when nothing is stored or what is stored does not
    // read. Never fails, and leaves unreadable data in place for the next save to replace.
    static AppPreferences load(const QSettings& store, const QUrl& defaultWebBaseURL);
    // Replaces the stored record. Stores nothing when the record cannot be encoded.
    static void save(QSettings& store, const AppPreferences& preferences);

    // The idle threshold set from whole minutes: fewer than 1 count as 1; a count whose seconds
    // would not fit 64 bits is held at the largest that does.
    static qint64 idleThresholdSeconds(qint64 minutes);
};

} // namespace tallyfern
