#pragma once

#include <chrono>
#include <functional>

namespace tallyfern {

// Runs the event loop until `done` gives true or the timeout passes; returns the last answer of `done`.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Runs the event loop for a moment.
void processEventsFor(std::chrono::milliseconds duration);

} // namespace tallyfern
