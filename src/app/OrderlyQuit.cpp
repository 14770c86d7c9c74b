#include "OrderlyQuit.h"

#include "CancelToken.h"
#include "Clock.h"
#include "EventLoopTurn.h"
#include "LogCategories.h"
#include "SpawnedTasks.h"

#include <QCoreApplication>
#include <QEvent>
#include <QtDebug>

namespace tallyfern {

OrderlyQuit::OrderlyQuit(
    SpawnedTasks& tasks, Clock& clock, std::chrono::nanoseconds bound, EndLoop endLoop, QObject* parent)
    : QObject(parent)
    , m_tasks(tasks)
    , m_clock(clock)
    , m_bound(bound)
    , m_endLoop(endLoop ? std::move(endLoop) : EndLoop([] { QCoreApplication::exit(0); }))
{ }

bool OrderlyQuit::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::Quit || watched != QCoreApplication::instance())
        return QObject::eventFilter(watched, event);
    if (!m_quitting) {
        m_quitting = true;
        windDown();
    }
    // Not yet: the loop ends once the tasks have.
    event->ignore();
    return true;
}

QCoro::Task<void> OrderlyQuit::windDown()
{
    emit quitRequested();
    m_tasks.cancelAll();
    const std::chrono::nanoseconds deadline = m_clock.bootTime() + m_bound;
    for (;;) {
        // Cancelling ends a sleep on a later turn of the event loop, never inside the task that
        // ends.
        const CancelToken allEnded = CancelToken::create();
        m_tasks.whenAllEnded([allEnded] { allEnded.cancel(); });
        try {
            co_await m_clock.sleep(deadline - m_clock.bootTime(), allEnded);
            qCWarning(lcTasks, "%zu background tasks had not ended when the program quit", m_tasks.runningCount());
            break;
        } catch (const Cancelled&) {
            // Every task has ended.
        } catch (...) {
            // The clock cannot time the bound: the program ends without it.
            break;
        }
        // What the end of the last task set off runs first; a task it started counts, already
        // cancelled, and is waited for too.
        co_await nextEventLoopTurn();
        if (m_tasks.runningCount() == 0 || m_clock.bootTime() >= deadline)
            break;
    }
    m_endLoop();
}

} // namespace tallyfern
