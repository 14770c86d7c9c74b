#include "SecondTicker.h"

#include "Clock.h"
#include "Spawn.h"

#include <QHash>
#include <QPointer>

#include <chrono>

namespace tallyfern {

struct SecondTicker::Loop {
    // Each owner, with the connection that forgets it when it is destroyed.
    QHash<const QObject*, QMetaObject::Connection> owners;
    TaskHandle task;
};

SecondTicker::SecondTicker(Clock& clock, QObject* parent)
    : QObject(parent)
    , m_clock(clock)
    , m_loop(std::make_unique<Loop>())
{ }

SecondTicker::~SecondTicker()
{
    for (const QMetaObject::Connection& connection : std::as_const(m_loop->owners))
        disconnect(connection);
    m_loop->task.cancel();
}

void SecondTicker::setWanted(const QObject* owner, bool wanted)
{
    if (wanted && !m_loop->owners.contains(owner)) {
        m_loop->owners.insert(
            owner, connect(owner, &QObject::destroyed, this, [this, owner] { setWanted(owner, false); }));
    } else if (!wanted) {
        const auto found = m_loop->owners.constFind(owner);
        if (found == m_loop->owners.cend())
            return;
        disconnect(*found);
        m_loop->owners.erase(found);
    }

    const bool shouldRun = !m_loop->owners.isEmpty();
    if (shouldRun == isRunning())
        return;
    if (!shouldRun) {
        m_loop->task.cancel();
        m_loop->task = {};
        return;
    }
    m_loop->task
        = spawn([self = QPointer<SecondTicker>(this), &clock = m_clock](CancelToken token) -> QCoro::Task<void> {
              using namespace std::chrono_literals;
              // Ends with Cancelled when the last owner lets go or the ticker goes; the clock outlives both.
              for (;;) {
                  // Checked before every wait too: the task starts a turn after it is asked
                  // for, when the ticker, and the clock it outlives, may be gone.
                  if (!self || token.isCancelled())
                      co_return;
                  co_await clock.sleep(1s, token);
                  if (!self || token.isCancelled())
                      co_return;
                  emit self->ticked(clock.now());
              }
          });
}

bool SecondTicker::isRunning() const
{
    return !m_loop->task.isFinished() && !m_loop->task.isCancelled();
}

} // namespace tallyfern
