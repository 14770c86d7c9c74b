#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <optional>

namespace tallyfern {

// The desktop's record that this application opens addresses of its callback schemes: an entry
// "<application id>.desktop" in the user's applications folder declaring "x-scheme-handler/<scheme>"
// for each scheme, whose command is the application's own executable followed by the address. The
// desktop then starts the application with the address, and a running instance receives it over
// the session bus.
class UrlSchemeHandlerEntry {
public:
    // `executablePath` must be absolute.
    UrlSchemeHandlerEntry(
        QString applicationID, QString executablePath, QStringList schemes, QString applicationsFolder);

    // The compiled-in identifier, the running executable, the production and the staging callback
    // schemes, and the user's applications folder.
    static UrlSchemeHandlerEntry forThisApplication();
    // "$XDG_DATA_HOME/applications", or "~/.local/share/applications" when that variable is unset
    // or relative.
    static QString userApplicationsFolder();

    QString fileName() const;
    QString entryPath() const;

    // The whole entry, or nullopt for a program path an entry cannot hold or no usable scheme.
    static std::optional<QByteArray> entryContents(const QString& executablePath, const QStringList& schemes);

    // Writes the entry atomically, owner-only, creating missing folders 0700. The reason it could
    // not, or nullopt on success.
    [[nodiscard]] std::optional<QString> write() const;
    // Makes the written entry the default handler of each scheme with the desktop's own tool
    // ("gio mime"), which keeps the desktop's handler list. True when every scheme was set.
    QCoro::Task<bool> makeDefaultHandler() const;

private:
    bool hasUsableIdentifier() const;

    QString m_applicationID;
    QString m_executablePath;
    QStringList m_schemes;
    QString m_applicationsFolder;
};

} // namespace tallyfern
