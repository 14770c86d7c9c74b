#include "ServerConfiguration.h"

#include <QApplication>
#include <QTextStream>

#include <cstdio>

using namespace tallyfern;

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    try {
        const ServerConfiguration configuration = ServerConfiguration::runtime();
        QTextStream(stdout) << "Tallyfern uses " << configuration.baseURL().toString() << '\n';
    } catch (const ServerConfigurationError& error) {
        // A packaged application cannot run without its server: stop, saying why.
        QTextStream(stderr) << error.description() << '\n';
        return 1;
    }
    return 0;
}
