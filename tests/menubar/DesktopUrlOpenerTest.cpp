#include "DesktopUrlOpener.h"
#include "ProcessEvents.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

// The desktop's opener replaced by a script that notes its arguments and ends as the test says;
// the path holds nothing else, so no real browser can start.
class DesktopUrlOpenerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(folder.path()));
    }
    void TearDown() override { qputenv("PATH", m_path); }

    // Installs xdg-open with this body after the line that notes its arguments.
    void installOpener(const QByteArray& ending, const QByteArray& interpreter = "/bin/sh")
    {
        QFile script(folder.filePath(QStringLiteral("xdg-open")));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly | QIODevice::Truncate));
        script.write("#!" + interpreter + "\nprintf '%s\\n' \"$#\" \"$1\" > '" + QFile::encodeName(arguments()) + "'\n"
            + ending + "\n");
        script.close();
        ASSERT_TRUE(script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    }

    QString arguments() const { return folder.filePath(QStringLiteral("arguments")); }

    QStringList notedArguments() const
    {
        QFile file(arguments());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

    QTemporaryDir folder;

private:
    QByteArray m_path;
};

} // namespace

TEST_F(DesktopUrlOpenerTest, TellsHowTheOpenerEnded)
{
    struct Case {
        const char* name;
        QByteArray ending;
        QByteArray interpreter;
        bool opened;
    };
    const std::vector<Case> cases = {
        { "a handler took the address", "exit 0", "/bin/sh", true },
        { "no method available", "exit 3", "/bin/sh", false },
        { "the handler failed", "exit 4", "/bin/sh", false },
        { "the opener was killed", "kill -9 $$", "/bin/sh", false },
        { "the opener cannot be run", "exit 0", "/nonexistent/sh", false },
    };
    // Characters that a shell would act on reach the opener as they are, in one argument.
    const QUrl address(QStringLiteral("https://auth.example/authorize?state=a&next=$(touch x);`id` *"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile::remove(arguments());
        installOpener(c.ending, c.interpreter);
        DesktopUrlOpener opener;
        std::vector<bool> reports;
        ASSERT_TRUE(opener.openAndFollow(address, [&](bool opened) { reports.push_back(opened); }));
        EXPECT_TRUE(reports.empty());
        ASSERT_TRUE(processEventsUntil([&] { return !reports.empty(); }));
        EXPECT_EQ(reports, std::vector<bool> { c.opened });
        if (c.interpreter == "/bin/sh") {
            EXPECT_EQ(notedArguments(), (QStringList { QStringLiteral("1"), address.toString(QUrl::FullyEncoded) }));
        }
        // Reported once, and the opener's process is gone with its report.
        finishQueuedCalls();
        EXPECT_EQ(reports.size(), 1u);
    }
}

TEST_F(DesktopUrlOpenerTest, AnOpenerStillRunningGoesWithItsOwnerWithoutAReport)
{
    installOpener("exec /bin/sleep 600");
    std::optional<bool> report;
    {
        DesktopUrlOpener opener;
        ASSERT_TRUE(
            opener.openAndFollow(QUrl(QStringLiteral("https://auth.example/")), [&](bool opened) { report = opened; }));
        ASSERT_TRUE(processEventsUntil([&] { return QFile::exists(arguments()); }));
    }
    finishQueuedCalls();
    EXPECT_EQ(report, std::nullopt);
}
