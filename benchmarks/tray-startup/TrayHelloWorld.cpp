// The yardstick for the application's start-up: the least a Qt program does to put an item in the
// tray, and nothing more.
#include <QApplication>
#include <QIcon>
#include <QPixmap>
#include <QSystemTrayIcon>

int main(int argc, char* argv[])
{
    QApplication application(argc, argv);
    QPixmap pixmap(22, 22);
    pixmap.fill(Qt::darkGreen);
    QSystemTrayIcon tray { QIcon(pixmap) };
    tray.show();
    return QApplication::exec();
}
