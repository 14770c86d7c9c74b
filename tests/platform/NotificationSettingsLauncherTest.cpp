#include "NotificationSettingsLauncher.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

// PATH as a list of the programs installed, each under /usr/bin.
NotificationSettingsLauncher::FindExecutable installed(QStringList names)
{
    return [names = std::move(names)](
               const QString& name) { return names.contains(name) ? QStringLiteral("/usr/bin/") + name : QString(); };
}

TEST(NotificationSettingsLauncher, PrefersTheRunningDesktopsProgramElseTheFirstInstalled)
{
    const QStringList all = { QStringLiteral("gnome-control-center"), QStringLiteral("systemsettings"),
        QStringLiteral("xfce4-notifyd-config") };
    struct Case {
        const char* name;
        QString desktop;
        QStringList installed;
        std::optional<QString> program;
        QStringList arguments;
    };
    const std::vector<Case> cases = {
        { "GNOME", QStringLiteral("GNOME"), all, QStringLiteral("/usr/bin/gnome-control-center"),
            { QStringLiteral("notifications") } },
        { "KDE", QStringLiteral("KDE"), all, QStringLiteral("/usr/bin/systemsettings"),
            { QStringLiteral("kcm_notifications") } },
        { "Xfce, in any case", QStringLiteral("xfce"), all, QStringLiteral("/usr/bin/xfce4-notifyd-config"), {} },
        { "a desktop named among others", QStringLiteral("ubuntu:KDE"), all, QStringLiteral("/usr/bin/systemsettings"),
            { QStringLiteral("kcm_notifications") } },
        { "the desktop's program missing", QStringLiteral("KDE"),
            { QStringLiteral("xfce4-notifyd-config"), QStringLiteral("gnome-control-center") },
            QStringLiteral("/usr/bin/gnome-control-center"), { QStringLiteral("notifications") } },
        { "an unknown desktop", QStringLiteral("X-Cinnamon"), { QStringLiteral("xfce4-notifyd-config") },
            QStringLiteral("/usr/bin/xfce4-notifyd-config"), {} },
        { "no desktop named", QString(), { QStringLiteral("systemsettings") },
            QStringLiteral("/usr/bin/systemsettings"), { QStringLiteral("kcm_notifications") } },
        { "none installed", QStringLiteral("GNOME"), {}, std::nullopt, {} },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const NotificationSettingsLauncher launcher(c.desktop, installed(c.installed), {});
        EXPECT_EQ(launcher.program(), c.program);
        EXPECT_EQ(launcher.canOpen(), c.program.has_value());
        if (c.program) {
            EXPECT_EQ(launcher.arguments(), c.arguments);
        }
    }
}

TEST(NotificationSettingsLauncher, StartsTheProgramFoundWithItsFixedArgumentsAndReportsAFailedStart)
{
    struct Start {
        QString program;
        QStringList arguments;
    };
    std::vector<Start> starts;
    bool starting = true;
    const NotificationSettingsLauncher launcher(QStringLiteral("GNOME"),
        installed({ QStringLiteral("gnome-control-center") }),
        [&](const QString& program, const QStringList& arguments) {
            starts.push_back({ program, arguments });
            return starting;
        });
    EXPECT_TRUE(launcher.open());
    starting = false;
    EXPECT_FALSE(launcher.open());
    ASSERT_EQ(starts.size(), 2u);
    for (const Start& start : starts) {
        EXPECT_EQ(start.program, QStringLiteral("/usr/bin/gnome-control-center"));
        EXPECT_EQ(start.arguments, QStringList { QStringLiteral("notifications") });
    }

    // Nothing found: nothing is started.
    const NotificationSettingsLauncher none(
        QStringLiteral("GNOME"), installed({}), [&](const QString&, const QStringList&) {
            starts.push_back({});
            return true;
        });
    EXPECT_FALSE(none.open());
    EXPECT_EQ(starts.size(), 2u);
}

} // namespace
