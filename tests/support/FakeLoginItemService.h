#pragma once

#include "LoginItemService.h"

#include <optional>

namespace tallyfern {

// A login-item registration in memory. Registration moves the status to `statusAfterRegister`,
// removal to NotRegistered; a failure set for one kind of call makes it throw and change nothing.
class FakeLoginItemService final : public LoginItemService {
public:
    explicit FakeLoginItemService(LoginItemStatus initial = LoginItemStatus::NotRegistered)
        : currentStatus(initial)
    { }

    LoginItemStatus status() override
    {
        ++statusReads;
        return currentStatus;
    }

    void registerItem() override
    {
        ++registerCalls;
        if (registerFailure)
            throw LoginItemError(*registerFailure);
        currentStatus = statusAfterRegister;
    }

    void unregisterItem() override
    {
        ++unregisterCalls;
        if (unregisterFailure)
            throw LoginItemError(*unregisterFailure);
        currentStatus = LoginItemStatus::NotRegistered;
    }

    LoginItemStatus currentStatus;
    LoginItemStatus statusAfterRegister = LoginItemStatus::Enabled;
    std::optional<QString> registerFailure;
    std::optional<QString> unregisterFailure;
    int statusReads = 0;
    int registerCalls = 0;
    int unregisterCalls = 0;
};

} // namespace tallyfern
