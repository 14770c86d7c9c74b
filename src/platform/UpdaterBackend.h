#pragma once

#include <functional>
#include <memory>

namespace tallyfern {

// The part of an updater that decides when an installed update may restart the application.
class UpdaterDelegate {
public:
    virtual ~UpdaterDelegate() = default;

    // Asked on the main thread once an update is installed and the application would restart.
    // False: restart now. True: the delegate keeps `relaunch` and invokes it later, at most once.
    virtual bool shouldPostponeRelaunchForUpdate(std::function<void()> relaunch) = 0;
};

// An updater that fetches, verifies and installs updates, started as it is created. The update
// service only asks it for user-initiated checks and follows whether a check may begin.
// Everything is called on the main thread.
class UpdaterBackend {
public:
    virtual ~UpdaterBackend() = default;

    // Calls `observer` at once with whether a check may begin now, then with every later value,
    // for as long as the backend lives.
    virtual void observeCanCheckForUpdates(std::function<void(bool)> observer) = 0;
    // Starts a check the user asked for; the backend shows its own windows.
    virtual void checkForUpdates() = 0;
};

// Creates a started backend with `delegate` as its delegate, or nothing when this build has no
// updater. The delegate outlives the backend.
using UpdaterBackendFactory = std::function<std::shared_ptr<UpdaterBackend>(UpdaterDelegate& delegate)>;

// This build runs no updater: it never downloads code, let alone runs it.
inline UpdaterBackendFactory noUpdaterBackend()
{
    return [](UpdaterDelegate&) { return std::shared_ptr<UpdaterBackend>(); };
}

} // namespace tallyfern
