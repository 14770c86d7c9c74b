#include "PrivateFile.h"
#include "FileSizeLimit.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

using namespace tallyfern;

namespace {

mode_t modeOf(const QString& path)
{
    struct stat info { };
    EXPECT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << path.toStdString();
    return info.st_mode & 0777;
}

QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

TEST(PrivateFile, CreatesOwnerOnlyFoldersAndLeavesExistingOnesAlone)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    ASSERT_TRUE(QDir(root.path()).mkdir(QStringLiteral("shared")));
    QFile::setPermissions(root.filePath(QStringLiteral("shared")), QFileDevice::Permissions(0x7755));

    const QString nested = root.filePath(QStringLiteral("shared/a/b"));
    ASSERT_TRUE(PrivateFile::createFolder(nested));
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("shared/a"))), 0700u);
    EXPECT_EQ(modeOf(nested), 0700u);
    EXPECT_EQ(modeOf(root.filePath(QStringLiteral("shared"))), 0755u);

    // A file where a folder should be is a failure, not a folder.
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(PrivateFile::createFolder(root.filePath(QStringLiteral("file/inner"))));
}

TEST(PrivateFile, ReplacesAFileWithAnOwnerOnlyOneAndSaysWhyItCouldNot)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("state.json"));
    {
        QFile old(path);
        ASSERT_TRUE(old.open(QIODevice::WriteOnly));
        old.write("old");
    }
    QFile::setPermissions(path, QFileDevice::Permissions(0x6644));

    EXPECT_EQ(PrivateFile::write(path, "new"), std::nullopt);
    EXPECT_EQ(contentsOf(path), "new");
    EXPECT_EQ(modeOf(path), 0600u);

    const std::optional<QString> failure
        = PrivateFile::write(root.filePath(QStringLiteral("missing/state.json")), "lost");
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_FALSE(QFile::exists(root.filePath(QStringLiteral("missing/state.json"))));
    EXPECT_EQ(contentsOf(path), "new");
}

// A write the disk cuts short (here a size limit stands in for a full disk) is a failure, and the
// old file stays: the cut file must never replace it.
TEST(PrivateFile, AWriteCutShortLeavesTheOldFile)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    const QString path = root.filePath(QStringLiteral("state.sealed"));
    ASSERT_EQ(PrivateFile::write(path, QByteArray(100, 'o')), std::nullopt);

    std::optional<QString> failure;
    {
        const FileSizeLimit limit(150);
        failure = PrivateFile::write(path, QByteArray(300, 'n'));
    }
    ASSERT_TRUE(failure.has_value());
    EXPECT_FALSE(failure->isEmpty());
    EXPECT_EQ(contentsOf(path), QByteArray(100, 'o'));
    EXPECT_EQ(QDir(root.path()).entryList(QDir::Files | QDir::Hidden), QStringList { QStringLiteral("state.sealed") });
}
