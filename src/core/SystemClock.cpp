#include "SystemClock.h"

#include "CancellableWait.h"

#include <QSocketNotifier>

#include <cerrno>
#include <ctime>
#include <memory>
#include <system_error>

#include <sys/timerfd.h>
#include <unistd.h>

namespace tallyfern {

namespace {

timespec readClock(clockid_t clock)
{
    timespec time {};
    clock_gettime(clock, &time);
    return time;
}

// A one-shot timer on the boot clock that completes a wait when it expires. Lives in the sleeping
// coroutine's frame; the wait resumes that coroutine on a later turn, so the notifier is never
// destroyed inside its own signal.
class BootTimer {
public:
    BootTimer(std::chrono::nanoseconds delay, CancellableWait::Completer completer)
        : m_fd(timerfd_create(CLOCK_BOOTTIME, TFD_NONBLOCK | TFD_CLOEXEC))
    {
        if (m_fd < 0)
            throw std::system_error(errno, std::generic_category(), "timerfd_create");
        // An all-zero expiry would disarm the timer instead of firing it.
        const auto armed = std::max(delay, std::chrono::nanoseconds(1));
        const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(armed);
        itimerspec spec {};
        spec.it_value.tv_sec = static_cast<time_t>(seconds.count());
        spec.it_value.tv_nsec = static_cast<long>((armed - seconds).count());
        if (timerfd_settime(m_fd, 0, &spec, nullptr) != 0) {
            const int error = errno;
            ::close(m_fd);
            throw std::system_error(error, std::generic_category(), "timerfd_settime");
        }
        m_notifier = std::make_unique<QSocketNotifier>(m_fd, QSocketNotifier::Read);
        QObject::connect(m_notifier.get(), &QSocketNotifier::activated, m_notifier.get(), [this, completer] {
            quint64 expirations = 0;
            [[maybe_unused]] const auto readBytes = ::read(m_fd, &expirations, sizeof expirations);
            m_notifier->setEnabled(false);
            completer.complete();
        });
    }

    ~BootTimer()
    {
        m_notifier.reset();
        ::close(m_fd);
    }

    BootTimer(const BootTimer&) = delete;
    BootTimer& operator=(const BootTimer&) = delete;

private:
    int m_fd;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace

Instant SystemClock::now() const
{
    const timespec time = readClock(CLOCK_REALTIME);
    return Instant::fromUnix(time.tv_sec, time.tv_nsec);
}

std::chrono::nanoseconds SystemClock::bootTime() const
{
    const timespec time = readClock(CLOCK_BOOTTIME);
    return std::chrono::seconds(time.tv_sec) + std::chrono::nanoseconds(time.tv_nsec);
}

QCoro::Task<void> SystemClock::sleep(std::chrono::nanoseconds delay, CancelToken token)
{
    token.throwIfCancelled();
    CancellableWait wait(token);
    const BootTimer timer(clampedDelay(delay), wait.completer());
    co_await wait;
}

} // namespace tallyfern
