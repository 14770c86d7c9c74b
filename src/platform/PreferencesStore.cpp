#include "PreferencesStore.h"

#include "ServerConfiguration.h"

#include <QSettings>

#include <stdexcept>

namespace tallyfern {

std::unique_ptr<QSettings> openPreferencesStore(const QString& suiteName)
{
    // An empty application name makes the file "<suite>.ini" directly in the configuration folder.
    auto store = std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, suiteName, QString());
    if (store->status() != QSettings::NoError || !store->isWritable()) {
        throw std::runtime_error(
            QStringLiteral("The preferences file %1 cannot be opened.").arg(store->fileName()).toStdString());
    }
    return store;
}

std::unique_ptr<QSettings> openPreferencesStore(const ServerConfiguration& configuration)
{
    return openPreferencesStore(configuration.userDefaultsSuiteName());
}

} // namespace tallyfern
