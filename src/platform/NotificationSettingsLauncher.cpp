#include "NotificationSettingsLauncher.h"

#include <QProcess>
#include <QStandardPaths>

namespace tallyfern {

const QList<NotificationSettingsLauncher::Program>& NotificationSettingsLauncher::knownPrograms()
{
    static const QList<Program> programs {
        { QStringLiteral("GNOME"), QStringLiteral("gnome-control-center"), { QStringLiteral("notifications") } },
        { QStringLiteral("KDE"), QStringLiteral("systemsettings"), { QStringLiteral("kcm_notifications") } },
        { QStringLiteral("XFCE"), QStringLiteral("xfce4-notifyd-config"), {} },
    };
    return programs;
}

NotificationSettingsLauncher::NotificationSettingsLauncher()
    : NotificationSettingsLauncher(
        qEnvironmentVariable("XDG_CURRENT_DESKTOP"),
        [](const QString& name) { return QStandardPaths::findExecutable(name); },
        [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        })
{ }

NotificationSettingsLauncher::NotificationSettingsLauncher(
    const QString& currentDesktop, const FindExecutable& findExecutable, StartDetached startDetached)
    : m_startDetached(std::move(startDetached))
{
    const auto take = [&](const Program& candidate) {
        const QString path = findExecutable ? findExecutable(candidate.name) : QString();
        if (path.isEmpty())
            return false;
        m_program = path;
        m_arguments = candidate.arguments;
        return true;
    };
    // A session may name several desktops ("ubuntu:GNOME"); the first one with a program wins.
    for (const QString& desktop : currentDesktop.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        for (const Program& candidate : knownPrograms()) {
            if (desktop.trimmed().compare(candidate.desktop, Qt::CaseInsensitive) == 0 && take(candidate))
                return;
        }
    }
    for (const Program& candidate : knownPrograms()) {
        if (take(candidate))
            return;
    }
}

bool NotificationSettingsLauncher::open() const
{
    if (!m_program || !m_startDetached)
        return false;
    return m_startDetached(*m_program, m_arguments);
}

} // namespace tallyfern
