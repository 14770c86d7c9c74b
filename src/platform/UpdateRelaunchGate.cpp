#include "UpdateRelaunchGate.h"

namespace tallyfern {

UpdateRelaunchGate::UpdateRelaunchGate(Clock& clock)
    : m_clock(clock)
    , m_self(std::make_shared<UpdateRelaunchGate*>(this))
{ }

UpdateRelaunchGate::~UpdateRelaunchGate()
{
    m_self.reset();
    if (waiting)
        waiting->cancel();
}

bool UpdateRelaunchGate::postponeRelaunch(std::function<void()> relaunch)
{
    if (canRelaunch && canRelaunch())
        return false;
    if (waiting)
        waiting->cancel();

    Wait wait { Clock::delayFromSeconds(pollInterval > minimumPollInterval ? pollInterval : minimumPollInterval),
        m_clock.now(), postponementLimit, std::move(relaunch) };
    if (onPostponed)
        onPostponed();

    std::weak_ptr<UpdateRelaunchGate*> self = m_self;
    Clock& clock = m_clock;
    waiting = spawn([self, &clock, wait = std::move(wait)](
                        CancelToken token) { return waitForRelaunch(self, clock, wait, token); });
    return true;
}

QCoro::Task<void> UpdateRelaunchGate::waitForRelaunch(
    std::weak_ptr<UpdateRelaunchGate*> self, Clock& clock, Wait wait, CancelToken token)
{
    while (!token.isCancelled()) {
        try {
            co_await clock.sleep(wait.pollPeriod, token);
        } catch (const Cancelled&) { }
        const auto alive = self.lock();
        if (token.isCancelled() || !alive)
            co_return;
        UpdateRelaunchGate& gate = **alive;

        const double waited = clock.now().secondsSince(wait.start);
        bool allowed = false;
        if (waited >= wait.limit && gate.canRelaunchWhenOverdue)
            allowed = gate.canRelaunchWhenOverdue();
        if (gate.canRelaunch && gate.canRelaunch())
            allowed = true;
        if (allowed) {
            gate.waiting.reset();
            if (gate.onInstalled)
                gate.onInstalled(waited);
            wait.relaunch();
            co_return;
        }
    }
}

} // namespace tallyfern
