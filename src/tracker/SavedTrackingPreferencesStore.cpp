/*
 * Stores tracking preferences in QSettings as JSON bytes; a failed read yields the empty record
 * and a failed encode leaves the stored value untouched.
 */
#include "SavedTrackingPreferencesStore.h"

#include "JsonCoders.h"

#include <QSettings>

#include <exception>

namespace tallyfern {

SavedTrackingPreferences SavedTrackingPreferencesStore::read(const QSettings& store, const QString& key)
{
    const QVariant stored = store.value(key);
    // Only byte-array or string values can hold the JSON text; any other type, including the
    // invalid value of a missing key, reads as the empty record.
    if (stored.typeId() != QMetaType::QByteArray && stored.typeId() != QMetaType::QString)
        return {};
    try {
        return JsonDecoder::timeTracker().decode<SavedTrackingPreferences>(stored.toByteArray());
    } catch (const std::exception&) {
        return {};
    }
}

void SavedTrackingPreferencesStore::write(QSettings& store, const SavedTrackingPreferences& record, const QString& key)
{
    QByteArray data;
    try {
        data = JsonEncoder::timeTracker().encode(record);
    } catch (const std::exception&) {
        return;
    }
    store.setValue(key, data);
}

} // namespace tallyfern
