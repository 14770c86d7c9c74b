#include "AppDelegate.h"
#include "DisplayPlatform.h"
#include "QuitOnSignals.h"

#include <QApplication>

#include <optional>

using namespace tallyfern;

int main(int argc, char* argv[])
{
    choosePreferredDisplayPlatform();
    QApplication application(argc, argv);
    // The popover and the windows come and go; the program lives on in the tray.
    QApplication::setQuitOnLastWindowClosed(false);
    const QuitOnSignals quitOnSignals;

    AppDelegate delegate(QApplication::arguments());
    if (const std::optional<int> exitCode = delegate.applicationDidFinishLaunching())
        return *exitCode;
    QObject::connect(&application, &QCoreApplication::aboutToQuit, &delegate, &AppDelegate::applicationWillTerminate);
    return QApplication::exec();
}
