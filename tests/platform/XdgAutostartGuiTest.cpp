#include "LaunchAtLoginManager.h"
#include "ProcessEvents.h"
#include "XdgAutostartService.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

#include <memory>
#include <sys/stat.h>

using namespace tallyfern;

namespace {

const QString kApplicationID = QStringLiteral("example.tallyfern.AutostartTest");

QString home()
{
    return QDir::homePath();
}

QString autostartFolder()
{
    return XdgAutostartService::userAutostartFolder();
}

// The permission bits, as the system keeps them.
int mode(const QString& path)
{
    struct stat info { };
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

QByteArray readAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// A program in a folder whose name needs every kind of quoting; it writes down how it was started.
// ("%" is left out: GLib checks the program before expanding "%%" and refuses such an entry.)
QString makeOddlyPlacedProgram()
{
    const QString folder = home() + QStringLiteral("/odd \"dir\" 'q' $HOME `id` back\\slash; ~&|");
    const QString program = folder + QStringLiteral("/run me $1.sh");
    writeFile(program, "#!/bin/sh\nprintf '%s\\n%s' \"$#\" \"$0\" > \"$HOME/launched\"\n");
    QFile::setPermissions(program, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    return program;
}

// Each case starts without an autostart folder, also when several run in one process.
class XdgAutostart : public ::testing::Test {
protected:
    void SetUp() override { QDir(autostartFolder()).removeRecursively(); }
};

TEST_F(XdgAutostart, TheEntryLivesInTheUserConfigFolder)
{
    EXPECT_EQ(autostartFolder(), QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")) + QStringLiteral("/autostart"));
    const XdgAutostartService service(kApplicationID, QStringLiteral("/usr/bin/tallyfern"), autostartFolder());
    EXPECT_EQ(service.entryPath(), autostartFolder() + QStringLiteral("/example.tallyfern.AutostartTest.desktop"));

    // A relative XDG_CONFIG_HOME is not to be used.
    const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", "relative/config");
    EXPECT_EQ(XdgAutostartService::userAutostartFolder(), home() + QStringLiteral("/.config/autostart"));
    qputenv("XDG_CONFIG_HOME", saved);
}

TEST_F(XdgAutostart, RegistersAPrivateEntryThatStartsOnlyTheProgram)
{
    const QString program = makeOddlyPlacedProgram();
    const QString folder = home() + QStringLiteral("/.config/new/autostart");
    XdgAutostartService service(kApplicationID, program, folder);
    EXPECT_EQ(service.status(), LoginItemStatus::NotRegistered);

    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::Enabled);
    EXPECT_EQ(readAll(service.entryPath()),
        "[Desktop Entry]\nType=Application\nName=Tallyfern\nExec=\"" + home().toUtf8()
            + "/odd \\\\\"dir\\\\\" 'q' \\\\$HOME \\\\`id\\\\` back\\\\\\\\slash; ~&|"
              "/run me \\\\$1.sh\"\nTerminal=false\n");
    EXPECT_EQ(mode(service.entryPath()), 0600);
    EXPECT_EQ(mode(folder), 0700);
    EXPECT_EQ(mode(QFileInfo(folder).path()), 0700);
    EXPECT_EQ(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList { kApplicationID + ".desktop" });

    // A real launcher reads the entry back to exactly the program, with no argument.
    const QString gio = QStandardPaths::findExecutable(QStringLiteral("gio"));
    if (gio.isEmpty())
        GTEST_SKIP() << "gio is not installed";
    QProcess launcher;
    launcher.start(gio, { QStringLiteral("launch"), service.entryPath() });
    ASSERT_TRUE(launcher.waitForFinished(int(kConditionTimeout.count())));
    EXPECT_EQ(launcher.exitCode(), 0) << launcher.readAllStandardError().toStdString();
    const QString marker = home() + QStringLiteral("/launched");
    ASSERT_TRUE(processEventsUntil([&] { return readAll(marker).contains('\n'); }));
    EXPECT_EQ(QString::fromUtf8(readAll(marker)), QStringLiteral("0\n") + program);
}

TEST_F(XdgAutostart, ReadsTheStatusFromTheEntry)
{
    const QString program = QStringLiteral("/opt/Tally Fern/tallyfern");
    XdgAutostartService service(kApplicationID, program, autostartFolder());
    const QByteArray ours = "Exec=\"/opt/Tally Fern/tallyfern\"\n";
    const struct {
        const char* name;
        QByteArray contents;
        LoginItemStatus status;
    } cases[] = {
        { "ours", "[Desktop Entry]\n" + ours, LoginItemStatus::Enabled },
        { "spaced and commented",
            "# note\n[Desktop Entry]\r\nType=Application\r\n  Exec =  \"/opt/Tally Fern/tallyfern\"\r\n",
            LoginItemStatus::Enabled },
        { "escaped differently", "[Desktop Entry]\nExec=/opt/Tally\\\\ Fern/tallyfern\n", LoginItemStatus::Enabled },
        { "switched off", "[Desktop Entry]\n" + ours + "Hidden=true\n", LoginItemStatus::RequiresApproval },
        { "switched off in GNOME", "[Desktop Entry]\n" + ours + "X-GNOME-Autostart-enabled=false\n",
            LoginItemStatus::RequiresApproval },
        { "explicitly on", "[Desktop Entry]\n" + ours + "Hidden=false\nX-GNOME-Autostart-enabled=true\n",
            LoginItemStatus::Enabled },
        { "another program", "[Desktop Entry]\nExec=\"/opt/Other/tallyfern\"\n", LoginItemStatus::NotRegistered },
        { "with arguments", "[Desktop Entry]\nExec=\"/opt/Tally Fern/tallyfern\" --evil\n",
            LoginItemStatus::NotRegistered },
        { "with a field code", "[Desktop Entry]\nExec=\"/opt/Tally Fern/tallyfern\" %u\n",
            LoginItemStatus::NotRegistered },
        { "unterminated quote", "[Desktop Entry]\nExec=\"/opt/Tally Fern/tallyfern\n", LoginItemStatus::NotRegistered },
        { "in another group", "[Desktop Action x]\n" + ours, LoginItemStatus::NotRegistered },
        { "no command", "[Desktop Entry]\nType=Application\n", LoginItemStatus::NotRegistered },
        { "not text", QByteArray("\xff\xfe\0\x01[", 5), LoginItemStatus::NotRegistered },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(service.entryPath(), c.contents);
        EXPECT_EQ(service.status(), c.status);
    }

    QFile::remove(service.entryPath());
    EXPECT_EQ(service.status(), LoginItemStatus::NotRegistered);
    QDir().mkpath(service.entryPath());
    EXPECT_EQ(service.status(), LoginItemStatus::NotRegistered);

    for (const auto& [id, path] : { std::pair { QString(), program }, std::pair { QStringLiteral("../x"), program },
             std::pair { kApplicationID, QStringLiteral("tallyfern") }, std::pair { kApplicationID, QString() },
             std::pair { kApplicationID, QStringLiteral("/opt/bell\x07") } }) {
        SCOPED_TRACE((id + u' ' + path).toStdString());
        XdgAutostartService unusable(id, path, autostartFolder());
        EXPECT_EQ(unusable.status(), LoginItemStatus::NotFound);
        EXPECT_THROW(unusable.registerItem(), LoginItemError);
    }
}

TEST_F(XdgAutostart, RegisteringReplacesASwitchedOffEntryAndRemovingDeletesIt)
{
    XdgAutostartService service(kApplicationID, QStringLiteral("/usr/bin/tallyfern"), autostartFolder());
    writeFile(service.entryPath(), "[Desktop Entry]\nExec=/usr/bin/tallyfern\nHidden=true\n");
    QFile::setPermissions(
        service.entryPath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    ASSERT_EQ(service.status(), LoginItemStatus::RequiresApproval);

    service.registerItem();
    EXPECT_EQ(service.status(), LoginItemStatus::Enabled);
    EXPECT_FALSE(readAll(service.entryPath()).contains("Hidden"));
    EXPECT_EQ(mode(service.entryPath()), 0600);

    service.unregisterItem();
    EXPECT_FALSE(QFileInfo::exists(service.entryPath()));
    EXPECT_EQ(service.status(), LoginItemStatus::NotRegistered);
    EXPECT_NO_THROW(service.unregisterItem());
}

TEST_F(XdgAutostart, RefusalsCarryTheSystemsReasonAndChangeNothing)
{
    // The autostart folder is a file: nothing can be registered.
    const QString blocked = home() + QStringLiteral("/blocked");
    writeFile(blocked, "not a folder");
    XdgAutostartService noFolder(kApplicationID, QStringLiteral("/usr/bin/tallyfern"), blocked);
    EXPECT_THROW(noFolder.registerItem(), LoginItemError);
    EXPECT_EQ(readAll(blocked), QByteArray("not a folder"));
    EXPECT_NO_THROW(noFolder.unregisterItem());

    // The entry's place is taken by a folder: neither registering nor removing succeeds.
    XdgAutostartService occupied(kApplicationID, QStringLiteral("/usr/bin/tallyfern"), autostartFolder());
    writeFile(occupied.entryPath() + QStringLiteral("/keep"), "kept");
    try {
        occupied.registerItem();
        ADD_FAILURE() << "registered over a folder";
    } catch (const LoginItemError& error) {
        EXPECT_TRUE(error.message().startsWith(QStringLiteral("The login item could not be saved: ")))
            << error.message().toStdString();
    }
    try {
        occupied.unregisterItem();
        ADD_FAILURE() << "removed a folder";
    } catch (const LoginItemError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("The login item could not be removed: Is a directory"));
    }
    EXPECT_EQ(readAll(occupied.entryPath() + QStringLiteral("/keep")), QByteArray("kept"));
    EXPECT_EQ(QDir(autostartFolder()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
        QStringList { kApplicationID + ".desktop" });
}

TEST_F(XdgAutostart, CommandValuesRoundTripThroughTheLaunchersReading)
{
    const struct {
        QString path;
        QString exec;
    } cases[] = {
        { QStringLiteral("/usr/bin/tallyfern"), QStringLiteral("\"/usr/bin/tallyfern\"") },
        { QStringLiteral("/a b/c"), QStringLiteral("\"/a b/c\"") },
        { QStringLiteral("/q\"d`b$v"), QStringLiteral("\"/q\\\\\"d\\\\`b\\\\$v\"") },
        { QStringLiteral("/back\\slash"), QStringLiteral("\"/back\\\\\\\\slash\"") },
        { QStringLiteral("/100%u"), QStringLiteral("\"/100%%u\"") },
        { QStringLiteral("/line\nbreak\ttab\rret"), QStringLiteral("\"/line\\nbreak\\ttab\\rret\"") },
        { QStringLiteral("/sémaphore ’"), QStringLiteral("\"/sémaphore ’\"") },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(XdgAutostartService::execValue(c.path), c.exec);
        EXPECT_EQ(XdgAutostartService::execArguments(c.exec), QStringList { c.path });
    }
    EXPECT_EQ(XdgAutostartService::execValue(QStringLiteral("/bell\a")), std::nullopt);
    EXPECT_EQ(XdgAutostartService::execArguments(QStringLiteral("a \"b c\" d\\ e")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b c"), QStringLiteral("d e") }));
}

TEST_F(XdgAutostart, TheManagerFollowsTheRealEntryAcrossLaunches)
{
    const auto makeService = [] {
        return std::make_shared<XdgAutostartService>(
            kApplicationID, QStringLiteral("/usr/bin/tallyfern"), autostartFolder());
    };
    LaunchAtLoginManager manager(makeService());
    EXPECT_FALSE(manager.isEnabled());
    manager.setEnabled(true);
    EXPECT_TRUE(manager.isEnabled());
    EXPECT_TRUE(LaunchAtLoginManager(makeService()).isEnabled());
    manager.setEnabled(false);
    EXPECT_FALSE(manager.isEnabled());
    EXPECT_FALSE(LaunchAtLoginManager(makeService()).isEnabled());
}

} // namespace
