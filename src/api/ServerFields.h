#pragma once

#include "Json.h"

#include <optional>

namespace tallyfern {

// A member whose unreadable value the server records pass over instead of failing the answer.
template <class T> std::optional<T> optionalIgnoringFailure(const JsonReader& reader, const char* key)
{
    try {
        return reader.optional<T>(key);
    } catch (const DecodingError&) {
        return std::nullopt;
    }
}

} // namespace tallyfern
