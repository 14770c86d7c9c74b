#include "RegistrationStampingWatcher.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include <cerrno>
#include <ctime>
#include <string>
#include <unistd.h>

namespace tallyfern {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");

long long monotonicNanoseconds()
{
    timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<long long>(now.tv_sec) * 1'000'000'000LL + now.tv_nsec;
}

// One write of a short line: a pipe keeps it whole for its reader.
void writeLine(int fd, const std::string& line)
{
    ssize_t written = 0;
    do {
        written = ::write(fd, line.data(), line.size());
    } while (written < 0 && errno == EINTR);
}

} // namespace

RegistrationStampingWatcher::RegistrationStampingWatcher(int notesFd, QObject* parent)
    : QObject(parent)
    , m_notesFd(notesFd)
{ }

bool RegistrationStampingWatcher::start()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    return bus.registerObject(watcherPath, this,
               QDBusConnection::ExportAllSlots | QDBusConnection::ExportAllSignals
                   | QDBusConnection::ExportAllProperties)
        && bus.registerService(watcherService);
}

void RegistrationStampingWatcher::RegisterStatusNotifierItem(const QString& service)
{
    const long long receivedAt = monotonicNanoseconds();
    const QString sender = message().service();
    const uint pid = connection().interface()->servicePid(sender).value();
    // An item may name itself by its object path alone; then its bus connection is the service.
    const QString item = service.startsWith(QLatin1Char('/')) ? sender + service : service;
    writeLine(m_notesFd, std::to_string(pid) + ' ' + std::to_string(receivedAt) + ' ' + item.toStdString() + '\n');
    m_items.append(item);
    emit StatusNotifierItemRegistered(item);
}

void RegistrationStampingWatcher::RegisterStatusNotifierHost(const QString&) { }

} // namespace tallyfern
