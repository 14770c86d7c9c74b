/*
 * Tests reconcileDelaySeconds, which returns how many seconds to wait before the next reconcile
 * pass from a set of inputs, decided by the first rule that matches. It also tests the exponential
 * backoff after failures with its jitter factor, and the range of the default random jitter.
 */
#include "ReconcileDelay.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace tallyfern;

namespace {

struct DelayCase {
    const char* name;
    ReconcileDelayInputs inputs;
    double seconds;
};

// Only the failure count and jitter are set; zero idle time keeps the other rules out of the way.
ReconcileDelayInputs failures(qint64 count, double jitter)
{
    return ReconcileDelayInputs { .consecutiveFailures = count, .idleSeconds = 0, .jitter = jitter };
}

TEST(ReconcileDelayTest, TheFirstMatchingRuleDecides)
{
    // The rows trace the order: signed out gives infinity (no timed pass), then paused gives 3600,
    // then an immediate request gives 0. Offline gives the rate limit but at least 5. Failures
    // back off, but never sooner than the rate limit. A quiet stream gives 600, or the rate limit
    // if that is later. Otherwise idle for 300 s or more with no running timer gives 60, and
    // anything else gives 10.
    const DelayCase cases[] = {
        { "signed out: no timed pass at all, whatever else holds",
            { .signedOut = true,
                .paused = true,
                .immediateRequested = true,
                .offline = true,
                .consecutiveFailures = 3 },
            std::numeric_limits<double>::infinity() },
        { "paused wins over everything else", { .paused = true, .immediateRequested = true, .offline = true }, 3600 },
        { "an immediate pass", { .immediateRequested = true, .secondsUntilRetryAllowed = 120, .offline = true }, 0 },
        { "offline, rate limit 2 s ahead", { .secondsUntilRetryAllowed = 2, .offline = true }, 5 },
        { "offline, rate limit 30 s ahead", { .secondsUntilRetryAllowed = 30, .offline = true }, 30 },
        { "offline, rate limit past", { .secondsUntilRetryAllowed = -40, .offline = true }, 5 },
        { "quiet stream, even with a running timer", { .streamQuiet = true, .timerRunning = true }, 600 },
        { "at work", { .idleSeconds = 0 }, 10 },
        { "idle 299 s", { .idleSeconds = 299 }, 10 },
        { "idle 300 s", { .idleSeconds = 300 }, 60 },
        { "away but a timer runs", { .timerRunning = true, .idleSeconds = 5000 }, 10 },
        { "no failures counted below zero", { .consecutiveFailures = -3, .idleSeconds = 300 }, 60 },
        { "one failure, rate limit 120 s ahead", { .secondsUntilRetryAllowed = 120, .consecutiveFailures = 1 }, 120 },
        { "a quiet stream waits for the rate limit", { .secondsUntilRetryAllowed = 900, .streamQuiet = true }, 900 },
        { "failures back off even with a quiet stream", { .consecutiveFailures = 2, .streamQuiet = true }, 20 },
    };
    for (const DelayCase& row : cases)
        EXPECT_DOUBLE_EQ(reconcileDelaySeconds(row.inputs), row.seconds) << row.name;
}

TEST(ReconcileDelayTest, FailuresDoubleFromTenUpToFiveMinutesShortenedByTheJitter)
{
    struct Row {
        qint64 failures;
        double base;
    };
    const Row rows[] = { { 1, 10 }, { 2, 20 }, { 3, 40 }, { 5, 160 }, { 6, 300 }, { 20, 300 },
        { std::numeric_limits<qint64>::max(), 300 } };
    for (const Row& row : rows) {
        // The base is 10 doubled once per failure after the first and capped at 300: 5 failures
        // give 160 and 6 would give 320, so 300. The largest qint64 count doesn't overflow the
        // doubling.
        EXPECT_DOUBLE_EQ(reconcileDelaySeconds(failures(row.failures, 1.0)), row.base) << row.failures;
        EXPECT_DOUBLE_EQ(reconcileDelaySeconds(failures(row.failures, 0.75)), row.base * 0.75) << row.failures;
    }
    // A factor out of range is pulled into one half to one; one that is not a number shortens nothing.
    EXPECT_DOUBLE_EQ(reconcileDelaySeconds(failures(2, 0.1)), 10);
    EXPECT_DOUBLE_EQ(reconcileDelaySeconds(failures(2, 7)), 20);
    EXPECT_DOUBLE_EQ(reconcileDelaySeconds(failures(2, std::nan(""))), 20);
}

TEST(ReconcileDelayTest, TheDefaultJitterStaysWithinAQuarter)
{
    // A thousand draws sample the range; any value outside 0.75 to 1 fails the test.
    for (int draw = 0; draw < 1000; ++draw) {
        const double jitter = defaultReconcileJitter();
        EXPECT_GE(jitter, 0.75);
        EXPECT_LE(jitter, 1.0);
    }
}

} // namespace
