#include "XdgAutostartService.h"

#include "BundleInfo.h"
#include "PrivateFile.h"

#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <unistd.h>
#include <utility>

namespace tallyfern {

namespace {

const QString kGroup = QStringLiteral("Desktop Entry");

bool isWritableControl(QChar ch)
{
    return ch == u'\n' || ch == u'\t' || ch == u'\r';
}

bool isControl(QChar ch)
{
    return ch.unicode() < 0x20 || ch.unicode() == 0x7f;
}

// The file's escapes for string values, applied after the command line's own quoting.
QString escapeForFile(const QString& text)
{
    QString escaped;
    escaped.reserve(text.size() + 8);
    for (const QChar ch : text) {
        switch (ch.unicode()) {
        case u'\\':
            escaped += QStringLiteral("\\\\");
            break;
        case u'\n':
            escaped += QStringLiteral("\\n");
            break;
        case u'\t':
            escaped += QStringLiteral("\\t");
            break;
        case u'\r':
            escaped += QStringLiteral("\\r");
            break;
        default:
            escaped += ch;
        }
    }
    return escaped;
}

// Unknown escapes are kept as they stand, as lenient readers do.
QString unescapeFromFile(const QString& value)
{
    QString text;
    text.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        if (value[i] != u'\\' || i + 1 == value.size()) {
            text += value[i];
            continue;
        }
        const QChar next = value[++i];
        switch (next.unicode()) {
        case u's':
            text += u' ';
            break;
        case u'n':
            text += u'\n';
            break;
        case u't':
            text += u'\t';
            break;
        case u'r':
            text += u'\r';
            break;
        case u'\\':
            text += u'\\';
            break;
        default:
            text += u'\\';
            text += next;
        }
    }
    return text;
}

std::optional<QString> expandPercent(const QString& text)
{
    QString expanded;
    expanded.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] != u'%') {
            expanded += text[i];
            continue;
        }
        if (i + 1 == text.size() || text[i + 1] != u'%')
            return std::nullopt;
        expanded += u'%';
        ++i;
    }
    return expanded;
}

bool isQuotedEscape(QChar ch)
{
    return ch == u'"' || ch == u'`' || ch == u'$' || ch == u'\\';
}

std::optional<QStringList> splitArguments(const QString& text)
{
    QStringList arguments;
    QString current;
    bool inArgument = false;
    bool inQuotes = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar ch = text[i];
        if (inQuotes) {
            if (ch == u'"')
                inQuotes = false;
            else if (ch == u'\\' && i + 1 < text.size() && isQuotedEscape(text[i + 1]))
                current += text[++i];
            else
                current += ch;
        } else if (ch == u' ' || ch == u'\t' || ch == u'\n') {
            if (inArgument)
                arguments.append(std::exchange(current, QString()));
            inArgument = false;
        } else {
            inArgument = true;
            if (ch == u'"')
                inQuotes = true;
            else if (ch == u'\\' && i + 1 < text.size())
                current += text[++i];
            else
                current += ch;
        }
    }
    if (inQuotes)
        return std::nullopt;
    if (inArgument)
        arguments.append(current);
    return arguments;
}

// The keys of the main group; the first of a repeated key counts.
std::map<QString, QString> readMainGroup(const QByteArray& bytes)
{
    std::map<QString, QString> entries;
    bool inMainGroup = false;
    for (const QByteArray& rawLine : bytes.split('\n')) {
        const QString line = QString::fromUtf8(rawLine).trimmed();
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (line.startsWith(u'[')) {
            inMainGroup = line == u'[' + kGroup + u']';
            continue;
        }
        const qsizetype equals = line.indexOf(u'=');
        if (!inMainGroup || equals <= 0)
            continue;
        entries.try_emplace(line.left(equals).trimmed(), line.mid(equals + 1).trimmed());
    }
    return entries;
}

QString systemErrorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

XdgAutostartService::XdgAutostartService(QString applicationID, QString executablePath, QString autostartFolder)
    : m_applicationID(std::move(applicationID))
    , m_executablePath(std::move(executablePath))
    , m_autostartFolder(std::move(autostartFolder))
{ }

XdgAutostartService XdgAutostartService::forThisApplication()
{
    return XdgAutostartService(
        BundleInfo::compiledIn().bundleIdentifier, ApplicationBundle::main().location, userAutostartFolder());
}

QString XdgAutostartService::userAutostartFolder()
{
    QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // Relative locations are to be ignored; Qt would resolve them against the working folder.
    if (!QDir::isAbsolutePath(configHome))
        configHome = QDir::homePath() + QStringLiteral("/.config");
    return configHome + QStringLiteral("/autostart");
}

QString XdgAutostartService::entryPath() const
{
    return m_autostartFolder + u'/' + m_applicationID + QStringLiteral(".desktop");
}

bool XdgAutostartService::hasUsableIdentifier() const
{
    return !m_applicationID.isEmpty() && !m_applicationID.startsWith(u'.') && !m_applicationID.contains(u'/')
        && std::none_of(m_applicationID.cbegin(), m_applicationID.cend(), isControl);
}

LoginItemStatus XdgAutostartService::status()
{
    if (!hasUsableIdentifier() || !QDir::isAbsolutePath(m_executablePath) || !execValue(m_executablePath))
        return LoginItemStatus::NotFound;
    QFile file(entryPath());
    if (!file.open(QIODevice::ReadOnly))
        return LoginItemStatus::NotRegistered;
    const std::map<QString, QString> entries = readMainGroup(file.readAll());
    const auto exec = entries.find(QStringLiteral("Exec"));
    if (exec == entries.end() || execArguments(exec->second) != QStringList { m_executablePath })
        return LoginItemStatus::NotRegistered;
    const auto value = [&entries](const QString& key) {
        const auto found = entries.find(key);
        return found == entries.end() ? QString() : found->second;
    };
    if (value(QStringLiteral("Hidden")) == u"true" || value(QStringLiteral("X-GNOME-Autostart-enabled")) == u"false")
        return LoginItemStatus::RequiresApproval;
    return LoginItemStatus::Enabled;
}

void XdgAutostartService::registerItem()
{
    if (!hasUsableIdentifier())
        throw LoginItemError(QStringLiteral("This application has no identifier to open it at login with."));
    const std::optional<QByteArray> contents
        = QDir::isAbsolutePath(m_executablePath) ? entryContents(m_executablePath) : std::nullopt;
    if (!contents)
        throw LoginItemError(QStringLiteral("This application’s location cannot be opened at login."));
    if (!PrivateFile::createFolder(m_autostartFolder))
        throw LoginItemError(QStringLiteral("The folder %1 could not be created.").arg(m_autostartFolder));

    if (const std::optional<QString> failure = PrivateFile::write(entryPath(), *contents))
        throw LoginItemError(QStringLiteral("The login item could not be saved: %1").arg(*failure));
}

void XdgAutostartService::unregisterItem()
{
    if (!hasUsableIdentifier())
        return;
    const QByteArray path = QFile::encodeName(entryPath());
    if (::unlink(path.constData()) == 0 || errno == ENOENT || errno == ENOTDIR)
        return;
    throw LoginItemError(QStringLiteral("The login item could not be removed: %1").arg(systemErrorText(errno)));
}

std::optional<QString> XdgAutostartService::execValue(const QString& executablePath)
{
    QString quoted = QStringLiteral("\"");
    for (const QChar ch : executablePath) {
        if (isControl(ch) && !isWritableControl(ch))
            return std::nullopt;
        if (isQuotedEscape(ch))
            quoted += u'\\';
        quoted += ch;
        // Field codes are expanded even inside quotes.
        if (ch == u'%')
            quoted += u'%';
    }
    quoted += u'"';
    return escapeForFile(quoted);
}

std::optional<QStringList> XdgAutostartService::execArguments(const QString& value)
{
    const std::optional<QString> expanded = expandPercent(unescapeFromFile(value));
    if (!expanded)
        return std::nullopt;
    return splitArguments(*expanded);
}

std::optional<QByteArray> XdgAutostartService::entryContents(const QString& executablePath)
{
    const std::optional<QString> exec = execValue(executablePath);
    if (!exec)
        return std::nullopt;
    return QStringLiteral("[Desktop Entry]\n"
                          "Type=Application\n"
                          "Name=Tallyfern\n"
                          "Exec=%1\n"
                          "Terminal=false\n")
        .arg(*exec)
        .toUtf8();
}

} // namespace tallyfern
