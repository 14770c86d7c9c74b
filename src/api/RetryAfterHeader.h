#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

// The "Retry-After" header: a number of seconds, or an HTTP date in one of its three forms.
struct RetryAfterHeader {
    // Seconds to wait from `now` (never negative), or absent when there is no header or it does
    // not read. A number that is not finite ("inf", "1e999") does not read: waiting forever is
    // never what a server means.
    static std::optional<double> interval(const std::optional<QString>& header, Instant now);
};

} // namespace tallyfern
