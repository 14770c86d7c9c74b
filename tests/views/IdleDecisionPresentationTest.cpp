/*
 * Tests the helpers that turn an idle prompt into what an idle decision shows and sends. These
 * cover the wording of the idle span's length, the span start named when the user chooses to stop,
 * the command sent for each chosen action, which controls are enabled, and the task name. Every
 * prompt is built directly, with no model or window. Table-driven cases run under SCOPED_TRACE, so
 * a failure names its input.
 */
#include "IdleDecisionPresentation.h"

#include "../menubar/PresenterTestSupport.h"
#include "../model/ModelTestSupport.h"

#include <QUuid>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// Every prompt below is detected at this instant, and the expected times are counted from it. For
// example, 1800 idle seconds put the span start at 09:30 UTC.
const Instant detected = instantAt("2025-01-13T10:00:00Z");

// A prompt detected at 10:00 whose period began `spanSeconds` before its end: observed when the
// user came back at 10:00, so the recorded idle seconds play no part.
IdlePrompt promptSpanning(double spanSeconds)
{
    // The 999 idle seconds, which read as 16 minutes, match no row of the duration table. A result
    // taken from them instead of from observedFrom would therefore fail.
    IdlePrompt prompt(QUuid::createUuid(), QStringLiteral("e1"), 999, detected);
    // Returning at the detection ends the span there, so the span is exactly spanSeconds.
    prompt.returnedAt = detected;
    // A negative spanSeconds puts observedFrom after the return. This produces the reversed case
    // at the end of the table.
    prompt.observedFrom = detected.addSeconds(-spanSeconds);
    return prompt;
}

// The table expects the following wording. Spans under two seconds, including zero and reversed
// ones, read as 1 second. Below 60 seconds, the whole seconds are kept by truncation: 1.9 gives 1
// and 59.9 gives 59. From 60 on, whole minutes are truncated, so 119 gives 1 minute, and 7500
// stays 125 minutes rather than becoming hours.
TEST(IdleDecisionPresentation, DecisionDurationReadsSecondsThenWholeMinutesButNeverHours)
{
    struct Case {
        double seconds;
        const char* text;
    };
    const Case cases[] = {
        { 0, "1 second" },
        { 0.4, "1 second" },
        { 1, "1 second" },
        { 1.9, "1 second" },
        { 2, "2 seconds" },
        { 45, "45 seconds" },
        { 59.9, "59 seconds" },
        { 60, "1 minute" },
        { 119, "1 minute" },
        { 120, "2 minutes" },
        { 7500, "125 minutes" },
        // A return recorded before the observed start is no span at all.
        { -30, "1 second" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(IdleDecisionPresentation::decisionDuration(promptSpanning(c.seconds)), QLatin1String(c.text));
    }
}

// With neither observedFrom nor returnedAt set, the idle seconds alone make the span: 7500 seconds
// read as 125 minutes. With observedFrom alone, the span runs from it to the detection, giving 90.
// With both set, it runs from observedFrom to returnedAt, giving 90 + 600 = 690.
TEST(IdleDecisionPresentation, SpanRunsFromObservedStartToReturnElseByIdleSecondsToDetection)
{
    IdlePrompt prompt(QUuid::createUuid(), QStringLiteral("e1"), 7500, detected);
    EXPECT_EQ(IdleDecisionPresentation::idleSpanSeconds(prompt), 7500);
    EXPECT_EQ(IdleDecisionPresentation::decisionDuration(prompt), QStringLiteral("125 minutes"));

    // Still away: the span ends at the detection.
    prompt.observedFrom = detected.addSeconds(qint64(-90));
    EXPECT_EQ(IdleDecisionPresentation::idleSpanSeconds(prompt), 90);
    // Back later than detected: the span runs to the return.
    prompt.returnedAt = detected.addSeconds(qint64(600));
    EXPECT_EQ(IdleDecisionPresentation::idleSpanSeconds(prompt), 690);
    // With returnedAt kept and observedFrom cleared, the start falls back to the idle seconds
    // before detection. The span becomes 7500 + 600 = 8100.
    prompt.observedFrom.reset();
    EXPECT_EQ(IdleDecisionPresentation::idleSpanSeconds(prompt), 8100);
}

// The span start is the detection minus 1800 idle seconds, which is 09:30 UTC. It is formatted in
// the given locale and zone. In Pacific/Auckland, at UTC+13 in January, the same instant reads
// 22:30 on the same date.
TEST(IdleDecisionPresentation, StopExplanationNamesTheSpanStartInTheUsersZone)
{
    IdlePrompt prompt(QUuid::createUuid(), QStringLiteral("e1"), 1800, detected);
    // A fixed British locale pins the date order and the 24-hour clock. The expected strings
    // therefore do not depend on the machine running the test.
    const QLocale british(QLocale::English, QLocale::UnitedKingdom);
    EXPECT_EQ(IdleDecisionPresentation::stopDecisionExplanation(prompt, british, QTimeZone::utc()),
        QStringLiteral("Removes all time since 13 Jan 2025, 09:30, including time after you returned."));
    EXPECT_EQ(IdleDecisionPresentation::stopDecisionExplanation(
                  prompt, british, QTimeZone(QByteArrayLiteral("Pacific/Auckland"))),
        QStringLiteral("Removes all time since 13 Jan 2025, 22:30, including time after you returned."));
    // The observed start wins over the idle seconds.
    prompt.observedFrom = instantAt("2025-01-12T23:05:00Z");
    // Once observedFrom is set, the idle seconds play no part. The start here falls on the
    // previous day in UTC.
    EXPECT_EQ(IdleDecisionPresentation::stopDecisionExplanation(prompt, british, QTimeZone::utc()),
        QStringLiteral("Removes all time since 12 Jan 2025, 23:05, including time after you returned."));
}

// Each action maps to a resolution and a stop flag. Only addEntry carries the replacement, so the
// assignment passed with the other three actions is expected to be dropped from their commands.
TEST(IdleDecisionPresentation, EachDecisionBecomesItsCommand)
{
    const Assignment mobile = acmeAssignment("p2:t2", "Mobile", "Testing");
    using Command = IdleDecisionPresentation::Command;
    struct Case {
        IdleDecisionAction action;
        Command command;
    };
    const Case cases[] = {
        { IdleDecisionAction::ignore, Command { .resolution = IdleResolution::keep, .stopTimer = false } },
        { IdleDecisionAction::removeAndContinue, Command { .resolution = IdleResolution::remove, .stopTimer = false } },
        { IdleDecisionAction::removeAndStop, Command { .resolution = IdleResolution::remove, .stopTimer = true } },
        { IdleDecisionAction::addEntry,
            Command { .resolution = IdleResolution::reassign, .stopTimer = false, .replacement = mobile } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(int(c.action));
        // An assignment that comes with any other decision is not sent.
        EXPECT_EQ(IdleDecisionPresentation::command(c.action, mobile), c.command);
    }
    // addEntry with no assignment still gives a command, with no replacement in it.
    EXPECT_EQ(IdleDecisionPresentation::command(IdleDecisionAction::addEntry, std::nullopt).replacement, std::nullopt);
}

// The rows expect three rules. Decisions are disabled when editing is not allowed or a request is
// busy. Cancel is enabled only while not busy. Add-entry is enabled only when decisions are
// enabled and the chosen id matches a listed assignment, which neither "" nor "gone:t9" does.
TEST(IdleDecisionPresentation, EnableRulesFollowEditingBusyAndTheChoice)
{
    const std::vector<Assignment> assignments { acmeAssignment("p1:t1", "Website"),
        acmeAssignment("p2:t2", "Mobile", "Testing") };
    struct Case {
        bool canEdit;
        bool isBusy;
        const char* assignmentID;
        bool decisionsDisabled;
        bool cancelEnabled;
        bool addEntryEnabled;
    };
    const Case cases[] = {
        { true, false, "p2:t2", false, true, true },
        { true, false, "", false, true, false },
        { true, false, "gone:t9", false, true, false },
        { false, false, "p2:t2", true, true, false },
        { true, true, "p2:t2", true, false, false },
        { false, true, "p2:t2", true, false, false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.canEdit << c.isBusy << c.assignmentID);
        const QString id = QString::fromLatin1(c.assignmentID);
        EXPECT_EQ(IdleDecisionPresentation::decisionsDisabled(c.canEdit, c.isBusy), c.decisionsDisabled);
        EXPECT_EQ(IdleDecisionPresentation::cancelEnabled(c.isBusy), c.cancelEnabled);
        EXPECT_EQ(IdleDecisionPresentation::addEntryEnabled(c.canEdit, c.isBusy, assignments, id), c.addEntryEnabled);
    }
    // Nothing chosen matches nothing, even an assignment listed without an id.
    EXPECT_FALSE(IdleDecisionPresentation::addEntryEnabled(true, false, { Assignment {} }, QString()));
}

TEST(IdleDecisionPresentation, TaskNameIsProjectAndTaskOfTheCurrentEntry)
{
    // No current entry gives no task name.
    EXPECT_EQ(IdleDecisionPresentation::taskName(std::nullopt), std::nullopt);
    // Project and task are joined with a middle dot. The project here comes from makeEntry's
    // defaults.
    EXPECT_EQ(IdleDecisionPresentation::taskName(makeEntry({ .running = true, .taskName = "Review" })),
        QStringLiteral("Website \u00b7 Review"));
}

} // namespace
