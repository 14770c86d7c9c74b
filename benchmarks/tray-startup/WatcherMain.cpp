// Serves org.kde.StatusNotifierWatcher on the session bus and writes a line for each item that
// registers (see RegistrationStampingWatcher) to the file named as its one argument, usually a
// FIFO that the start-up probe reads. Prints "ready" once it holds the watcher's name.
#include "RegistrationStampingWatcher.h"

#include <QCoreApplication>
#include <QFile>
#include <QTextStream>

#include <fcntl.h>

using namespace tallyfern;

int main(int argc, char* argv[])
{
    QCoreApplication application(argc, argv);
    const QStringList arguments = QCoreApplication::arguments();
    if (arguments.size() != 2) {
        QTextStream(stderr) << "usage: tray_startup_watcher NOTES-FILE" << Qt::endl;
        return 2;
    }
    // Read-write and non-blocking: opening a FIFO this way never waits for a reader, and a write
    // finds no reader gone (the line waits in the pipe until the next probe drains it).
    const int notesFd = ::open(QFile::encodeName(arguments.at(1)).constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (notesFd < 0) {
        QTextStream(stderr) << "tray_startup_watcher: cannot open " << arguments.at(1) << Qt::endl;
        return 1;
    }
    RegistrationStampingWatcher watcher(notesFd);
    if (!watcher.start()) {
        QTextStream(stderr) << "tray_startup_watcher: cannot take org.kde.StatusNotifierWatcher on the session bus"
                            << Qt::endl;
        return 1;
    }
    QTextStream(stdout) << "ready" << Qt::endl;
    return QCoreApplication::exec();
}
