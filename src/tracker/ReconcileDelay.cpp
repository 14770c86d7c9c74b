/*
 * Turns a snapshot of the loop's inputs into the next sleep in seconds by checking the cases in a
 * fixed priority order, and draws the default back-off jitter.
 */
#include "ReconcileDelay.h"

#include <QRandomGenerator>

#include <algorithm>
#include <cmath>
#include <limits>

namespace tallyfern {

namespace {

constexpr double kPausedSeconds = 3600;
constexpr double kOfflineSeconds = 5;
constexpr double kQuietStreamSeconds = 600;
constexpr double kActiveSeconds = 10;
constexpr double kAwaySeconds = 60;
constexpr qint64 kAwayAfterIdleSeconds = 300;
constexpr double kFirstBackoffSeconds = 10;
constexpr double kLongestBackoffSeconds = 300;
constexpr int kLastDoubling = 8;

} // namespace

double reconcileDelaySeconds(const ReconcileDelayInputs& inputs)
{
    if (inputs.signedOut)
        return std::numeric_limits<double>::infinity();
    if (inputs.paused)
        return kPausedSeconds;
    if (inputs.immediateRequested)
        return 0;
    // A retry time already in the past gives a negative value, which is clamped to 0.
    const double wait = std::max(inputs.secondsUntilRetryAllowed, 0.0);
    if (inputs.offline)
        return std::max(wait, kOfflineSeconds);

    double base = 0;
    if (inputs.consecutiveFailures <= 0) {
        if (inputs.streamQuiet)
            base = kQuietStreamSeconds;
        else if (inputs.timerRunning || inputs.idleSeconds < kAwayAfterIdleSeconds)
            base = kActiveSeconds;
        else
            base = kAwaySeconds;
    } else {
        // For example, 1 failure gives 0 doublings and 10 s, and 4 failures give 3 doublings and
        // 80 s. From 6 failures on, 10·32=320 is capped at 300. Doublings stop at 8, so huge
        // failure counts still give a small exponent.
        const qint64 doublings = std::min<qint64>(inputs.consecutiveFailures - 1, kLastDoubling);
        // A factor that is not a number counts as no shortening.
        const double jitter = std::isnan(inputs.jitter) ? 1.0 : std::clamp(inputs.jitter, 0.5, 1.0);
        // Jitter is applied after the cap, so the longest back-off lies between 150 and 300 s.
        // With the default jitter it lies between 225 and 300 s.
        base = std::min(kFirstBackoffSeconds * std::ldexp(1.0, int(doublings)), kLongestBackoffSeconds) * jitter;
    }
    return std::max(wait, base);
}

double defaultReconcileJitter()
{
    // generateDouble lies in [0, 1), so the factor lies in [0.75, 1).
    return 0.75 + 0.25 * QRandomGenerator::global()->generateDouble();
}

} // namespace tallyfern
