#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace tallyfern {

// Files only their owner may read: folders 0700, files 0600, replaced atomically.
struct PrivateFile {
    // Creates the folder and every missing folder above it, each with permissions 0700 (less
    // what the umask takes away). Folders that exist are left as they are. False on failure.
    static bool createFolder(const QString& path);
    // Writes the bytes to a file aside and moves it into place; the new file is 0600 before its
    // first byte is written. The folder must exist. Returns why it failed (the system's words),
    // leaving any old file as it was; nothing when the new file is in place.
    [[nodiscard]] static std::optional<QString> write(const QString& path, const QByteArray& bytes);
};

} // namespace tallyfern
