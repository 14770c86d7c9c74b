#pragma once

#include "TokenStoring.h"

#include <exception>
#include <optional>

namespace tallyfern {

// A saved-session store in memory. Each operation can be told to throw a given failure; a failed
// call changes nothing. Calls are counted, failed ones included. Every call ends before it returns.
class FakeTokenStore final : public TokenStoring {
public:
    QCoro::Task<std::optional<UserSession>> load() override
    {
        ++loadCount;
        if (loadFailure)
            std::rethrow_exception(loadFailure);
        co_return std::optional<UserSession>(saved);
    }
    QCoro::Task<void> save(UserSession session) override
    {
        ++saveCount;
        if (saveFailure)
            std::rethrow_exception(saveFailure);
        saved = std::move(session);
        co_return;
    }
    QCoro::Task<void> clear() override
    {
        ++clearCount;
        if (clearFailure)
            std::rethrow_exception(clearFailure);
        saved.reset();
        co_return;
    }

    std::optional<UserSession> saved;
    std::exception_ptr loadFailure;
    std::exception_ptr saveFailure;
    std::exception_ptr clearFailure;
    int loadCount = 0;
    int saveCount = 0;
    int clearCount = 0;
};

} // namespace tallyfern
