#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <utility>

namespace tallyfern {

// Opens the desktop's own notification settings. The program is one of a short fixed list, each
// started with fixed arguments, never through a shell and never with a value from outside: the
// one of the running desktop (XDG_CURRENT_DESKTOP) when it is installed, else the first installed.
// The program is looked up once, when the launcher is made.
class NotificationSettingsLauncher {
public:
    // A settings program of one desktop.
    struct Program {
        // The name XDG_CURRENT_DESKTOP gives the desktop ("GNOME", "KDE", "XFCE").
        QString desktop;
        // The executable's name, looked up on PATH.
        QString name;
        QStringList arguments;
    };
    // The executable's full path, empty when it is not installed.
    using FindExecutable = std::function<QString(const QString& name)>;
    // Starts the program detached from this process; false when it could not be started.
    using StartDetached = std::function<bool(const QString& program, const QStringList& arguments)>;

    // The desktop's programs, in the order the first installed one is taken.
    static const QList<Program>& knownPrograms();

    // Looks on PATH, for the desktop this session runs.
    NotificationSettingsLauncher();
    // `currentDesktop` as XDG_CURRENT_DESKTOP gives it: names separated by colons.
    NotificationSettingsLauncher(
        const QString& currentDesktop, const FindExecutable& findExecutable, StartDetached startDetached);

    // A settings program was found.
    bool canOpen() const { return m_program.has_value(); }
    // The full path of the program found, and its arguments.
    const std::optional<QString>& program() const { return m_program; }
    const QStringList& arguments() const { return m_arguments; }

    // Starts the program found; false when there is none or it could not be started.
    bool open() const;

private:
    std::optional<QString> m_program;
    QStringList m_arguments;
    StartDetached m_startDetached;
};

} // namespace tallyfern
