#include "FakeClock.h"

#include <algorithm>

namespace tallyfern {

FakeClock::FakeClock(Instant now, std::chrono::nanoseconds bootTime)
    : m_now(now)
    , m_bootTime(bootTime)
{ }

QCoro::Task<void> FakeClock::sleep(std::chrono::nanoseconds delay, CancelToken token)
{
    m_requestedDelays.push_back(delay);
    for (const auto& [failingDelay, failure] : m_failingSleeps) {
        if (failingDelay == delay)
            std::rethrow_exception(failure);
    }
    token.throwIfCancelled();
    CancellableWait wait(token);
    // Kept in request order, so that a stable search finds equal deadlines first come, first served.
    m_sleepers.push_back({ m_bootTime + clampedDelay(delay), wait.completer() });
    co_await wait;
}

void FakeClock::advance(std::chrono::nanoseconds duration)
{
    const auto target = m_bootTime + clampedDelay(duration);
    while (wakeFirstDue(target)) { }
    moveTo(target);
}

bool FakeClock::advanceToNextSleep()
{
    std::erase_if(m_sleepers, [](const Sleeper& sleeper) { return !sleeper.completer.isPending(); });
    if (m_sleepers.empty())
        return false;
    const auto earliest = std::min_element(m_sleepers.begin(), m_sleepers.end(),
        [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
    return wakeFirstDue(earliest->deadline);
}

int FakeClock::pendingSleepCount() const
{
    return static_cast<int>(std::count_if(
        m_sleepers.begin(), m_sleepers.end(), [](const Sleeper& sleeper) { return sleeper.completer.isPending(); }));
}

void FakeClock::moveTo(std::chrono::nanoseconds bootTime)
{
    if (bootTime <= m_bootTime)
        return;
    m_now = m_now.addNanoseconds((bootTime - m_bootTime).count());
    m_bootTime = bootTime;
}

bool FakeClock::wakeFirstDue(std::chrono::nanoseconds limit)
{
    std::erase_if(m_sleepers, [](const Sleeper& sleeper) { return !sleeper.completer.isPending(); });
    const auto earliest = std::min_element(m_sleepers.begin(), m_sleepers.end(),
        [](const Sleeper& a, const Sleeper& b) { return a.deadline < b.deadline; });
    if (earliest == m_sleepers.end() || earliest->deadline > limit)
        return false;
    const Sleeper due = *earliest;
    m_sleepers.erase(earliest);
    moveTo(due.deadline);
    // The sleeper runs now and may sleep again or cancel others, so no iterator is held across it.
    due.completer.completeNow();
    return true;
}

} // namespace tallyfern
