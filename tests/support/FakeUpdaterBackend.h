#pragma once

#include "UpdaterBackend.h"

#include <functional>
#include <memory>
#include <vector>

namespace tallyfern {

// An updater that the test drives: it reports what `setCanCheckForUpdates` says, counts checks,
// and asks its delegate about a restart when the test installs an update.
class FakeUpdaterBackend final : public UpdaterBackend {
public:
    explicit FakeUpdaterBackend(UpdaterDelegate& delegate, bool canCheck = false)
        : m_delegate(delegate)
        , m_canCheck(canCheck)
    { }

    // A factory that hands each backend it creates to `created` as well.
    static UpdaterBackendFactory factory(std::shared_ptr<FakeUpdaterBackend>& created, bool canCheck = false)
    {
        return [&created, canCheck](UpdaterDelegate& delegate) {
            created = std::make_shared<FakeUpdaterBackend>(delegate, canCheck);
            return created;
        };
    }

    void observeCanCheckForUpdates(std::function<void(bool)> observer) override
    {
        m_observers.push_back(std::move(observer));
        m_observers.back()(m_canCheck);
    }
    void checkForUpdates() override { ++checks; }

    void setCanCheckForUpdates(bool canCheck)
    {
        m_canCheck = canCheck;
        for (const auto& observer : m_observers)
            observer(canCheck);
    }
    // The installed update wants to restart; true when the delegate postponed it.
    bool installUpdate(std::function<void()> relaunch)
    {
        return m_delegate.shouldPostponeRelaunchForUpdate(std::move(relaunch));
    }
    UpdaterDelegate& delegate() const { return m_delegate; }

    int checks = 0;

private:
    UpdaterDelegate& m_delegate;
    bool m_canCheck;
    std::vector<std::function<void(bool)>> m_observers;
};

} // namespace tallyfern
