#pragma once

#include <chrono>
#include <functional>

namespace tallyfern {

// The longest a test waits for something that should happen at once. Generous on purpose: a
// passing test returns as soon as its condition holds, and a machine running the whole suite
// under sanitizers, many tests at a time, can be slow for seconds.
inline constexpr std::chrono::milliseconds kConditionTimeout = std::chrono::seconds(60);

// Runs the event loop until `done` gives true or the timeout passes; returns the last answer of `done`.
bool processEventsUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout = kConditionTimeout);
// Runs what is queued on the event loop now, and what that queues in turn, a few rounds deep:
// for example the ends of waits cancelled by a view the test has just destroyed.
void finishQueuedCalls();
// Runs the event loop for a moment.
void processEventsFor(std::chrono::milliseconds duration);

} // namespace tallyfern
