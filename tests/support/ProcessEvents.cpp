#include "ProcessEvents.h"

#include <QCoreApplication>
#include <QDeadlineTimer>

#include <thread>

namespace tallyfern {

namespace {

void processPendingEvents()
{
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::microseconds(200));
}

} // namespace

bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout)
{
    const QDeadlineTimer deadline(timeout);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        processPendingEvents();
    }
    return true;
}

void finishQueuedCalls()
{
    // A cancelled wait resumes its task on a queued call; the task's end may queue one more.
    for (int round = 0; round < 3; ++round) {
        bool reached = false;
        QMetaObject::invokeMethod(
            QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
        processEventsUntil([&reached] { return reached; });
    }
}

void processEventsFor(std::chrono::milliseconds duration)
{
    const QDeadlineTimer deadline(duration);
    do
        processPendingEvents();
    while (!deadline.hasExpired());
}

} // namespace tallyfern
