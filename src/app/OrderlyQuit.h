#pragma once

#include <QCoroTask>
#include <QObject>

#include <chrono>
#include <functional>

class QEvent;

namespace tallyfern {

class Clock;
class SpawnedTasks;

// Ends the program only once its background tasks have ended: a coroutine frame still waiting
// when the event loop returns is never freed. Every request to quit (the menu's Quit, SIGTERM and
// SIGINT, the end of the desktop session) reaches the application object as a quit event; this
// filter takes that event in place of the application, cancels every task spawn() started, and
// ends the event loop once they have all ended, or after `bound` on the clock when one has not
// (a transfer that does not watch its token), so that a quit never hangs. Install it on the
// application object. Main thread only.
class OrderlyQuit : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::seconds kDefaultBound { 2 };
    // What ends the event loop; none: QCoreApplication::exit(0).
    using EndLoop = std::function<void()>;

    OrderlyQuit(SpawnedTasks& tasks, Clock& clock, std::chrono::nanoseconds bound = kDefaultBound, EndLoop endLoop = {},
        QObject* parent = nullptr);

    // A quit has been asked for; the event loop ends soon.
    bool isQuitting() const { return m_quitting; }

    bool eventFilter(QObject* watched, QEvent* event) override;

signals:
    // The quit has begun; emitted once, before the tasks are cancelled.
    void quitRequested();

private:
    // Runs from the first quit request until the event loop is told to end; later requests
    // change nothing.
    QCoro::Task<void> windDown();

    SpawnedTasks& m_tasks;
    Clock& m_clock;
    const std::chrono::nanoseconds m_bound;
    const EndLoop m_endLoop;
    bool m_quitting = false;
};

} // namespace tallyfern
