#pragma once

#include <QByteArray>
#include <QString>

namespace tallyfern {

// Files only their owner may read: folders 0700, files 0600, replaced atomically.
struct PrivateFile {
    // Creates the folder and every missing folder above it, each with permissions 0700 (less
    // what the umask takes away). Folders that exist are left as they are. False on failure.
    static bool createFolder(const QString& path);
    // Writes the bytes to a file aside and moves it into place; the new file is 0600 before its
    // first byte is written. The folder must exist. False on failure, leaving any old file as it was.
    static bool write(const QString& path, const QByteArray& bytes);
};

} // namespace tallyfern
