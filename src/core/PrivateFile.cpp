#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

#include <cerrno>
#include <sys/stat.h>

namespace tallyfern {

namespace {

constexpr QFileDevice::Permissions kOwnerReadWrite = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool isDirectory(const QByteArray& path)
{
    struct stat info { };
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// Writes until every byte is out; a short write is retried so that the failure behind it (a full
// disk, a size limit) sets the file's error.
bool writeAll(QSaveFile& file, const QByteArray& bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const qint64 written = file.write(bytes.constData() + done, bytes.size() - done);
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

} // namespace

bool PrivateFile::createFolder(const QString& path)
{
    const QString cleaned = QDir::cleanPath(QDir(path).absolutePath());
    const QStringList components = cleaned.split(u'/', Qt::SkipEmptyParts);
    QString current;
    for (const QString& component : components) {
        current += u'/' + component;
        const QByteArray native = QFile::encodeName(current);
        if (::mkdir(native.constData(), 0700) == 0)
            continue;
        if (errno != EEXIST || !isDirectory(native))
            return false;
    }
    return true;
}

std::optional<QString> PrivateFile::write(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    // The temporary file is narrowed before anything is written: QSaveFile gives a new file the
    // umask's permissions and an existing one's permissions to its replacement. Unbuffered, so
    // that a write the disk cuts short is seen here: a buffered one is flushed by commit(), which
    // then moves the cut file into place and reports success.
    const bool written = file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.setPermissions(kOwnerReadWrite)
        && writeAll(file, bytes) && file.commit();
    if (written)
        return std::nullopt;
    return file.errorString();
}

} // namespace tallyfern
