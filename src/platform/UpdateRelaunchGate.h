#pragma once

#include "Clock.h"
#include "Instant.h"
#include "Spawn.h"
#include "UpdaterBackend.h"

#include <functional>
#include <memory>
#include <optional>

namespace tallyfern {

// Holds back the restart after an installed update until the application says that nothing would
// be cut off, polling its conditions; once the wait reaches the postponement limit, the milder
// overdue condition may let it through as well. Main thread only.
class UpdateRelaunchGate final : public UpdaterDelegate {
public:
    using Condition = std::function<bool()>;
    using PostponedCallback = std::function<void()>;
    using InstalledCallback = std::function<void(double secondsWaited)>;

    // Until the application installs its own conditions, a postponed restart never happens.
    Condition canRelaunch = [] { return false; };
    Condition canRelaunchWhenOverdue = [] { return false; };
    PostponedCallback onPostponed;
    // Told just before a postponed restart runs.
    InstalledCallback onInstalled;
    double postponementLimit = 86'400.0;
    double pollInterval = 1.0;
    std::optional<TaskHandle> waiting;

    static constexpr double minimumPollInterval = 0.01;

    // Sleeps on `clock` and measures the wait by its wall time; the clock outlives the gate and
    // every postponement it started.
    explicit UpdateRelaunchGate(Clock& clock);
    // Ends a waiting postponement without restarting.
    ~UpdateRelaunchGate() override;
    UpdateRelaunchGate(const UpdateRelaunchGate&) = delete;
    UpdateRelaunchGate& operator=(const UpdateRelaunchGate&) = delete;

    // True when the restart was postponed; `relaunch` then runs once the conditions allow, unless a
    // later postponement or the gate's end comes first.
    bool postponeRelaunch(std::function<void()> relaunch);

    bool shouldPostponeRelaunchForUpdate(std::function<void()> relaunch) override
    {
        return postponeRelaunch(std::move(relaunch));
    }

private:
    struct Wait {
        std::chrono::nanoseconds pollPeriod;
        Instant start;
        double limit;
        std::function<void()> relaunch;
    };
    static QCoro::Task<void> waitForRelaunch(
        std::weak_ptr<UpdateRelaunchGate*> gate, Clock& clock, Wait wait, CancelToken token);

    Clock& m_clock;
    // Lets the waiting task see whether the gate still exists.
    std::shared_ptr<UpdateRelaunchGate*> m_self;
};

} // namespace tallyfern
