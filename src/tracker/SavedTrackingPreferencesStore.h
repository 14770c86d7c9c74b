#pragma once

#include "SavedTrackingPreferences.h"

#include <QString>

class QSettings;

namespace tallyfern {

// One account's copy of the shared tracking preferences in the settings store, kept under its
// per-owner key (OwnerSettingsKey) as JSON text.
class SavedTrackingPreferencesStore {
public:
    // The record under `key`; the empty record when nothing is stored or what is stored does not
    // read.
    static SavedTrackingPreferences read(const QSettings& store, const QString& key);
    // Replaces the record under `key`. Stores nothing when the record cannot be encoded.
    static void write(QSettings& store, const SavedTrackingPreferences& record, const QString& key);
};

} // namespace tallyfern
