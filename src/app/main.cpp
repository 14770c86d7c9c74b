#include "BundleInfo.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"
#include "SingleInstanceService.h"
#include "UrlSchemeHandlerEntry.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QStringList>
#include <QTextStream>
#include <QUrl>

#include <optional>

#include <QCoroTask>

using namespace tallyfern;

namespace {

// The desktop's URL-scheme handler starts us with the callback address as an argument; only an
// address of one of our callback schemes counts.
std::optional<QUrl> callbackArgument(const QStringList& arguments)
{
    for (const QString& argument : arguments.mid(1)) {
        const QUrl url(argument, QUrl::StrictMode);
        if (url.isValid()
            && (url.scheme() == ServerConfiguration::productionCallbackScheme
                || url.scheme() == ServerConfiguration::stagingCallbackScheme))
            return url;
    }
    return std::nullopt;
}

// Lets the desktop start this program for the callback addresses of the browser sign-in, then
// ends the event loop: nothing else runs yet.
QCoro::Task<void> registerUrlSchemeHandlerAndQuit(UrlSchemeHandlerEntry entry)
{
    if (const std::optional<QString> failure = entry.write())
        QTextStream(stderr) << "The handler of sign-in addresses could not be saved: " << *failure << '\n';
    else if (!co_await entry.makeDefaultHandler())
        QTextStream(stderr) << "The desktop did not take Tallyfern as the handler of sign-in addresses.\n";
    // Queued: the event loop may not be running yet.
    QMetaObject::invokeMethod(QCoreApplication::instance(), &QCoreApplication::quit, Qt::QueuedConnection);
}

} // namespace

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const BundleInfo& build = BundleInfo::compiledIn();

    SingleInstanceService instance(
        SingleInstanceService::serviceNameFor(build.bundleIdentifier), QDBusConnection::sessionBus());
    if (instance.claim() == SingleInstanceService::Claim::heldByAnother) {
        const std::optional<QUrl> callback = callbackArgument(QCoreApplication::arguments());
        if (callback ? instance.openURLInRunning(*callback) : instance.activateRunning())
            return 0;
        // Never the address itself: it may carry a sign-in code.
        QTextStream(stderr) << "Tallyfern is already running but did not answer.\n";
        return 1;
    }

    const ServerDeployment deployment = ServerDeployment::fromBundleInfo(build);
    try {
        const ServerConfiguration configuration = ServerConfiguration::runtime(ApplicationBundle::main(), deployment);
        QTextStream(stdout) << "Tallyfern uses " << configuration.baseURL().toString() << '\n';
    } catch (const ServerConfigurationError& error) {
        // A packaged application cannot run without its server: stop, saying why.
        QTextStream(stderr) << error.description() << '\n';
        return 1;
    }
    const QCoro::Task<void> registration = registerUrlSchemeHandlerAndQuit(UrlSchemeHandlerEntry::forThisApplication());
    return QCoreApplication::exec();
}
