#pragma once

#include <QString>

#include <memory>

class QSettings;

namespace tallyfern {

class ServerConfiguration;

// The user-defaults store of a settings suite: the INI file "<suite>.ini" in the user's
// configuration folder. Throws std::runtime_error, naming the file, when it cannot be read or
// written; the application then stops at start-up.
std::unique_ptr<QSettings> openPreferencesStore(const QString& suiteName);

// The store of the configuration's suite (production or staging), where the application keeps
// its preferences.
std::unique_ptr<QSettings> openPreferencesStore(const ServerConfiguration& configuration);

} // namespace tallyfern
