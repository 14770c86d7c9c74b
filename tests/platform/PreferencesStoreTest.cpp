#include "PreferencesStore.h"
#include "ServerConfiguration.h"

#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tallyfern;

namespace {

const ServerDeployment kDeployment {
    .productionHost = QStringLiteral("time.fernwork.example"),
    .secondPublicHost = QStringLiteral("public.fernwork.example"),
    .stagingHost = QStringLiteral("preview.fernwork.example"),
    .productionAppIdentifier = QStringLiteral("example.fernwork.Time"),
    .stagingAppIdentifier = QStringLiteral("example.fernwork.Time.preview"),
};

// Points the user's INI settings folder at a folder of the test's own and back afterwards.
class PreferencesStoreTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_directory.isValid());
        const QSettings probe(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("probe"), QString());
        m_originalPath = QFileInfo(probe.fileName()).absolutePath();
    }
    void TearDown() override { QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_originalPath); }

    QTemporaryDir m_directory;
    QString m_originalPath;
};

} // namespace

TEST_F(PreferencesStoreTest, OpensTheSuiteOfTheEnvironment)
{
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_directory.path());
    const ServerConfiguration staging(QStringLiteral("https://preview.fernwork.example"), false, kDeployment);
    {
        const auto store = openPreferencesStore(staging);
        EXPECT_EQ(store->fileName(), m_directory.filePath(QStringLiteral("example.fernwork.Time.preview.ini")));
        store->setValue(QStringLiteral("key"), 7);
    }
    EXPECT_EQ(openPreferencesStore(staging)->value(QStringLiteral("key")).toInt(), 7);
    const auto production = openPreferencesStore(ServerConfiguration::production(kDeployment));
    EXPECT_EQ(production->fileName(), m_directory.filePath(QStringLiteral("example.fernwork.Time.ini")));
    EXPECT_FALSE(production->contains(QStringLiteral("key")));
}

TEST_F(PreferencesStoreTest, RefusesAStoreThatCannotBeWritten)
{
    const QString blocker = m_directory.filePath(QStringLiteral("file"));
    QFile file(blocker);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, blocker + QStringLiteral("/config"));
    try {
        openPreferencesStore(QStringLiteral("example.fernwork.Time"));
        ADD_FAILURE() << "a store under a plain file opened";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(QString::fromStdString(error.what()),
            QStringLiteral("The preferences file %1/config/example.fernwork.Time.ini cannot be opened.").arg(blocker));
    }
}
