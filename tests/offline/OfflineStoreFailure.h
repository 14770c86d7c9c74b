#pragma once

#include "OfflineStoreError.h"

#include <functional>
#include <optional>

namespace tallyfern {

// The kind of OfflineStoreError that `call` throws, or nothing when it returns.
inline std::optional<OfflineStoreError::Kind> offlineStoreFailureOf(const std::function<void()>& call)
{
    try {
        call();
    } catch (const OfflineStoreError& error) {
        return error.kind();
    }
    return std::nullopt;
}

} // namespace tallyfern
