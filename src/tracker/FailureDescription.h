#pragma once

#include "APIError.h"

#include <QString>

#include <exception>
#include <optional>

namespace tallyfern {

// The text a user is shown for a failure. Errors of this program give their own sentence (an
// APIError its sentence, with the server's message where it carries one); a cancellation and
// anything else, including a null pointer, a fixed sentence. The technical message of a foreign
// or decoding error is never shown.
QString failureDescription(const std::exception_ptr& failure);

// The failure when it is an APIError; none for any other failure and for a null pointer.
std::optional<APIError> apiErrorOf(const std::exception_ptr& failure);

} // namespace tallyfern
