#include "BundleInfo.h"
#include "ServerConfiguration.h"
#include "ServerDeployment.h"

#include <QCoreApplication>
#include <QTextStream>

using namespace tallyfern;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const BundleInfo& build = BundleInfo::compiledIn();
    const ServerDeployment deployment = ServerDeployment::fromBundleInfo(build);
    try {
        const ServerConfiguration configuration = ServerConfiguration::runtime(ApplicationBundle::main(), deployment);
        QTextStream(stdout) << "Tallyfern uses " << configuration.baseURL().toString() << '\n';
    } catch (const ServerConfigurationError& error) {
        // A packaged application cannot run without its server: stop, saying why.
        QTextStream(stderr) << error.description() << '\n';
        return 1;
    }
    return 0;
}
