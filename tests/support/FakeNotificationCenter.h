#pragma once

#include "CancellableWait.h"
#include "NotificationCenter.h"
#include "NotificationError.h"

#include <algorithm>
#include <utility>
#include <vector>

namespace tallyfern {

// A notification centre the test sets up and looks into. Main thread only.
//
// notificationSettings() answers `settings` as it is when the answer is given. requestAuthorization()
// counts the request, then, unless `requestFails`, sets `settings` to authorised with alerts when
// `grantsAuthorization` and to denied otherwise, and answers `grantsAuthorization`; a failing
// request changes nothing and throws NotificationError. add() records the request in `added`.
//
// With `holdSettings` (or `holdRequests`) set, each answer of that kind waits until the test
// releases it; the waiting call resumes on a later turn of the event loop, not inside the release.
// The fake must outlive the answers it has been asked for.
class FakeNotificationCenter final : public NotificationCenter {
public:
    NotificationSettings settings {};
    bool grantsAuthorization = true;
    bool requestFails = false;
    bool holdSettings = false;
    bool holdRequests = false;

    // Calls so far, held or answered.
    int settingsRequests = 0;
    int authorizationRequests = 0;
    std::vector<NotificationRequest> added;

    // Calls waiting for a release now.
    int heldSettings() const { return pending(m_heldSettings); }
    int heldRequests() const { return pending(m_heldRequests); }
    // Lets every held call of that kind answer.
    void releaseSettings() { release(m_heldSettings); }
    void releaseRequests() { release(m_heldRequests); }

    QCoro::Task<NotificationSettings> notificationSettings() override
    {
        ++settingsRequests;
        if (holdSettings) {
            CancellableWait wait { CancelToken {} };
            m_heldSettings.push_back(wait.completer());
            co_await wait;
        }
        co_return settings;
    }

    QCoro::Task<bool> requestAuthorization() override
    {
        ++authorizationRequests;
        if (holdRequests) {
            CancellableWait wait { CancelToken {} };
            m_heldRequests.push_back(wait.completer());
            co_await wait;
        }
        if (requestFails)
            throw NotificationError();
        settings.authorization
            = grantsAuthorization ? NotificationAuthorization::authorized : NotificationAuthorization::denied;
        settings.alertsEnabled = grantsAuthorization;
        co_return grantsAuthorization;
    }

    void add(NotificationRequest request) override { added.push_back(std::move(request)); }

private:
    using Held = std::vector<CancellableWait::Completer>;

    static int pending(const Held& held)
    {
        return int(std::ranges::count_if(held, [](const auto& completer) { return completer.isPending(); }));
    }
    static void release(Held& held)
    {
        for (const auto& completer : std::exchange(held, {}))
            completer.complete();
    }

    Held m_heldSettings;
    Held m_heldRequests;
};

} // namespace tallyfern
