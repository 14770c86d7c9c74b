#include "UrlSchemeHandlerEntry.h"

#include "BundleInfo.h"
#include "PrivateFile.h"
#include "ServerConfiguration.h"
#include "XdgAutostartService.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>

#include <QCoroProcess>

#include <algorithm>
#include <utility>

namespace tallyfern {

namespace {

// A scheme as RFC 3986 allows it, so that it cannot break the entry's line.
bool isUsableScheme(const QString& scheme)
{
    return !scheme.isEmpty() && QUrl(scheme + QStringLiteral(":x"), QUrl::StrictMode).scheme() == scheme.toLower();
}

} // namespace

UrlSchemeHandlerEntry::UrlSchemeHandlerEntry(
    QString applicationID, QString executablePath, QStringList schemes, QString applicationsFolder)
    : m_applicationID(std::move(applicationID))
    , m_executablePath(std::move(executablePath))
    , m_schemes(std::move(schemes))
    , m_applicationsFolder(std::move(applicationsFolder))
{ }

UrlSchemeHandlerEntry UrlSchemeHandlerEntry::forThisApplication()
{
    return UrlSchemeHandlerEntry(BundleInfo::compiledIn().bundleIdentifier, ApplicationBundle::main().location,
        { ServerConfiguration::productionCallbackScheme, ServerConfiguration::stagingCallbackScheme },
        userApplicationsFolder());
}

QString UrlSchemeHandlerEntry::userApplicationsFolder()
{
    QString dataHome = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    // Relative locations are to be ignored; Qt would resolve them against the working folder.
    if (!QDir::isAbsolutePath(dataHome))
        dataHome = QDir::homePath() + QStringLiteral("/.local/share");
    return dataHome + QStringLiteral("/applications");
}

QString UrlSchemeHandlerEntry::fileName() const
{
    return m_applicationID + QStringLiteral(".desktop");
}

QString UrlSchemeHandlerEntry::entryPath() const
{
    return m_applicationsFolder + u'/' + fileName();
}

bool UrlSchemeHandlerEntry::hasUsableIdentifier() const
{
    return !m_applicationID.isEmpty() && !m_applicationID.startsWith(u'.') && !m_applicationID.contains(u'/')
        && std::none_of(m_applicationID.cbegin(), m_applicationID.cend(),
            [](QChar ch) { return ch.unicode() < 0x20 || ch.unicode() == 0x7f; });
}

std::optional<QByteArray> UrlSchemeHandlerEntry::entryContents(
    const QString& executablePath, const QStringList& schemes)
{
    const std::optional<QString> exec = XdgAutostartService::execValue(executablePath);
    if (!exec || schemes.isEmpty() || !std::all_of(schemes.cbegin(), schemes.cend(), isUsableScheme))
        return std::nullopt;
    QString mimeTypes;
    for (const QString& scheme : schemes)
        mimeTypes += QStringLiteral("x-scheme-handler/") + scheme.toLower() + u';';
    // The address is the command's last argument ("%u"); the entry stays out of menus.
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tallyfern\n"
                          "Exec=%1 %u\n"
                          "Terminal=false\n"
                          "NoDisplay=true\n"
                          "MimeType=%2\n")
        .arg(*exec, mimeTypes)
        .toUtf8();
}

std::optional<QString> UrlSchemeHandlerEntry::write() const
{
    if (!hasUsableIdentifier())
        return QStringLiteral("This application has no identifier to open addresses with.");
    const std::optional<QByteArray> contents
        = QDir::isAbsolutePath(m_executablePath) ? entryContents(m_executablePath, m_schemes) : std::nullopt;
    if (!contents)
        return QStringLiteral("This application’s location cannot open addresses.");
    if (!PrivateFile::createFolder(m_applicationsFolder))
        return QStringLiteral("The folder %1 could not be created.").arg(m_applicationsFolder);
    return PrivateFile::write(entryPath(), *contents);
}

QCoro::Task<bool> UrlSchemeHandlerEntry::makeDefaultHandler() const
{
    const QString desktopFile = fileName();
    const QStringList schemes = m_schemes;
    bool allSet = true;
    for (const QString& scheme : schemes) {
        QProcess gio;
        gio.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        const QStringList arguments { QStringLiteral("mime"), QStringLiteral("x-scheme-handler/") + scheme.toLower(),
            desktopFile };
        if (!co_await qCoro(gio).start(QStringLiteral("gio"), arguments))
            co_return false;
        const bool finished = co_await qCoro(gio).waitForFinished(std::chrono::seconds(30));
        allSet = allSet && finished && gio.exitStatus() == QProcess::NormalExit && gio.exitCode() == 0;
    }
    co_return allSet;
}

} // namespace tallyfern
