/*
 * Opens a web address with the desktop's default handler, either through Qt's desktop services or
 * by running xdg-open as a child process. The child route reports whether a handler took the
 * address through a callback: true only when the opener exits normally with status 0, false when
 * it crashes, exits non-zero or cannot start.
 */
#include "DesktopUrlOpener.h"

#include "LogCategories.h"

#include <QDesktopServices>
#include <QProcess>
#include <QStandardPaths>

#include <memory>
#include <utility>

namespace tallyfern {

bool DesktopUrlOpener::open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

bool DesktopUrlOpener::openAndFollow(const QUrl& url, HandlerEnded ended)
{
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    // With no xdg-open found, the callback is dropped unused and the result is whatever Qt's own
    // open reports.
    if (opener.isEmpty())
        return open(url);

    // Parented to m_running, so an opener still running is torn down together with this object.
    auto* process = new QProcess(&m_running);
    process->setProgram(opener);
    process->setArguments({ url.toString(QUrl::FullyEncoded) });
    process->setStandardInputFile(QProcess::nullDevice());
    process->setStandardOutputFile(QProcess::nullDevice());
    process->setStandardErrorFile(QProcess::nullDevice());
    // A crash reports both an error and the end; a failed start only the error.
    const auto report = std::make_shared<HandlerEnded>(std::move(ended));
    const auto finish = [process, report](bool opened) {
        if (*report)
            std::exchange(*report, nullptr)(opened);
        process->deleteLater();
    };
    QObject::connect(process, &QProcess::finished, &m_running, [finish](int exitCode, QProcess::ExitStatus exitStatus) {
        if (exitStatus != QProcess::NormalExit)
            qCWarning(lcUi, "The desktop's opener was stopped");
        else if (exitCode != 0)
            qCWarning(lcUi, "The desktop's opener ended with status %d", exitCode);
        finish(exitStatus == QProcess::NormalExit && exitCode == 0);
    });
    QObject::connect(process, &QProcess::errorOccurred, &m_running, [finish](QProcess::ProcessError error) {
        // Other errors, such as a crash, are followed by finished, which does the reporting.
        if (error != QProcess::FailedToStart)
            return;
        qCWarning(lcUi, "The desktop's opener could not be started");
        finish(false);
    });
    process->start();
    // True only means the start was requested; the real outcome arrives later through the
    // callback.
    return true;
}

} // namespace tallyfern
