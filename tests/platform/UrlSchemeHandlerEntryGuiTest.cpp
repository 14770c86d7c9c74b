#include "RunTask.h"
#include "UrlSchemeHandlerEntry.h"
#include "XdgAutostartService.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const QString kApplicationID = QStringLiteral("example.tallyfern.SchemeTest");
const QStringList kSchemes { QStringLiteral("tallyfern-test"), QStringLiteral("tallyfern-test-staging") };

// The line in which the desktop's own tool names the default handler of a scheme (the lines after
// it list every entry that declares the scheme).
QByteArray defaultHandler(const QString& scheme)
{
    QProcess gio;
    gio.start(QStringLiteral("gio"), { QStringLiteral("mime"), QStringLiteral("x-scheme-handler/") + scheme });
    if (!gio.waitForFinished(30'000))
        return {};
    return gio.readAllStandardOutput().split('\n').constFirst();
}

} // namespace

TEST(UrlSchemeHandlerEntry, DeclaresBothSchemesAndPassesTheAddressToOurProgram)
{
    const QString program = QStringLiteral("/opt/odd \"dir\" $HOME/run me%.sh");
    const std::optional<QByteArray> contents = UrlSchemeHandlerEntry::entryContents(program, kSchemes);
    ASSERT_TRUE(contents);
    EXPECT_TRUE(
        contents->contains("\nMimeType=x-scheme-handler/tallyfern-test;x-scheme-handler/tallyfern-test-staging;\n"));
    const QString exec = QString::fromUtf8(*contents).section(QStringLiteral("\nExec="), 1).section(u'\n', 0, 0);
    ASSERT_TRUE(exec.endsWith(QStringLiteral(" %u")));
    // The program part is the autostart entry's quoting of the same path.
    EXPECT_EQ(XdgAutostartService::execArguments(exec.chopped(3)), QStringList { program });

    EXPECT_FALSE(UrlSchemeHandlerEntry::entryContents(program, {}));
    EXPECT_FALSE(UrlSchemeHandlerEntry::entryContents(program, { QStringLiteral("bad scheme\nExec=x") }));
    EXPECT_FALSE(UrlSchemeHandlerEntry::entryContents(QStringLiteral("/bin/a\x01"), kSchemes));
}

TEST(UrlSchemeHandlerEntry, WritesTheEntryAndBecomesTheDefaultHandler)
{
    const UrlSchemeHandlerEntry entry(kApplicationID, QCoreApplication::applicationFilePath(), kSchemes,
        UrlSchemeHandlerEntry::userApplicationsFolder());
    EXPECT_TRUE(entry.entryPath().startsWith(qEnvironmentVariable("XDG_DATA_HOME") + QStringLiteral("/applications/")));
    ASSERT_EQ(entry.write(), std::nullopt);
    QFile file(entry.entryPath());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), UrlSchemeHandlerEntry::entryContents(QCoreApplication::applicationFilePath(), kSchemes));

    EXPECT_TRUE(runTask(entry.makeDefaultHandler()));
    for (const QString& scheme : kSchemes)
        EXPECT_TRUE(defaultHandler(scheme).contains(entry.fileName().toUtf8())) << scheme.toStdString();
}

TEST(UrlSchemeHandlerEntry, RefusesEntriesItCannotWrite)
{
    const QString folder = UrlSchemeHandlerEntry::userApplicationsFolder();
    EXPECT_TRUE(
        UrlSchemeHandlerEntry(QStringLiteral("../escape"), QStringLiteral("/bin/true"), kSchemes, folder).write());
    EXPECT_TRUE(UrlSchemeHandlerEntry(kApplicationID, QStringLiteral("relative/program"), kSchemes, folder).write());
    EXPECT_FALSE(QFile::exists(folder + QStringLiteral("/../escape.desktop")));
}
