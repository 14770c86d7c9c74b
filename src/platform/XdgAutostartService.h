#pragma once

#include "LoginItemService.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace tallyfern {

// The login item as a desktop session sees it: an XDG autostart entry "<application id>.desktop"
// in the user's autostart folder whose only command is the application's own executable.
class XdgAutostartService final : public LoginItemService {
public:
    // `executablePath` must be absolute; nothing else goes into the entry's command.
    XdgAutostartService(QString applicationID, QString executablePath, QString autostartFolder);

    // The compiled-in identifier, the running executable and the user's autostart folder.
    static XdgAutostartService forThisApplication();
    // "$XDG_CONFIG_HOME/autostart", or "~/.config/autostart" when that variable is unset or relative.
    static QString userAutostartFolder();

    QString entryPath() const;

    // The entry names our executable and the desktop has not switched it off ("Hidden", or GNOME's
    // "X-GNOME-Autostart-enabled").
    LoginItemStatus status() override;
    // Writes the entry atomically, owner-only, creating missing folders 0700.
    void registerItem() override;
    void unregisterItem() override;

    // The "Exec" value for a program path as it stands in the file: one double-quoted argument,
    // escaped for the command line and then for the file. Nullopt for a path that an entry cannot
    // hold (control characters other than tab, newline and carriage return).
    static std::optional<QString> execValue(const QString& executablePath);
    // The arguments that an "Exec" value from a file stands for, read as launchers read it;
    // nullopt when it is malformed or asks for anything expanded (a field code other than "%%").
    static std::optional<QStringList> execArguments(const QString& value);
    // The whole entry for a program path, or nullopt as for execValue.
    static std::optional<QByteArray> entryContents(const QString& executablePath);

private:
    bool hasUsableIdentifier() const;

    QString m_applicationID;
    QString m_executablePath;
    QString m_autostartFolder;
};

} // namespace tallyfern
