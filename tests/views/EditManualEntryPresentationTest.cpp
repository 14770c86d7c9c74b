/*
 * Tests the presentation rules of the manual-entry editor, with no widgets involved: how a
 * recorded duration is seeded as clock text, what a save sends and when Save, the inputs and the
 * duration warning are enabled, how an assignment missing from the list is still offered, and how
 * a running entry's elapsed time reads. Each test builds entries with makeEntry and calls
 * EditManualEntryPresentation's static functions directly. The tables pair inputs with the outputs
 * they must give, and SCOPED_TRACE names the failing row.
 */
#include "EditManualEntryPresentation.h"

#include "../menubar/PresenterTestSupport.h"
#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// The entries here are tracked on "p1:t1".
const std::vector<Assignment> listed { acmeAssignment("p2:t2", "Mobile"), acmeAssignment("p1:t1", "Website") };

TEST(EditManualEntryPresentation, TheDurationStartsInClockFormNeverReadingLessThanRecorded)
{
    struct Case {
        qint64 seconds;
        bool showSeconds;
        const char* text;
    };
    // 5400 seconds is exactly 1h30m, so hiding seconds loses nothing. 5430 is 1h30m30s and reads
    // "1:30" with seconds hidden. 90000 seconds is 25 hours, and hours do not roll over into days,
    // so it reads "25:00".
    const Case cases[] = {
        { 5400, false, "1:30" },
        { 5400, true, "1:30:00" },
        // Seconds the text does not show are still sent while it is untouched.
        { 5430, false, "1:30" },
        { 5430, true, "1:30:30" },
        // Less than a minute keeps its seconds: "0:00" would read as no duration at all.
        { 30, false, "0:00:30" },
        { 59, false, "0:00:59" },
        { 60, false, "0:01" },
        { 0, false, "0:00" },
        { 0, true, "0:00:00" },
        { 90000, false, "25:00" },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        EXPECT_EQ(EditManualEntryPresentation::seededDurationText(c.seconds, c.showSeconds), QLatin1String(c.text));
    }

    // The seed gathers everything the editor starts from. The duration follows the same rule as
    // the table above, so 5430 seconds with seconds hidden becomes "1:30".
    const TimeEntry entry = makeEntry({ .seconds = 5430, .note = "Kick-off" });
    const EditManualEntryPresentation::Seed seed = EditManualEntryPresentation::seed(entry, false);
    EXPECT_EQ(seed.assignmentID, QStringLiteral("p1:t1"));
    EXPECT_EQ(seed.durationText, QStringLiteral("1:30"));
    EXPECT_EQ(seed.note, QStringLiteral("Kick-off"));
    EXPECT_EQ(seed.workDate, entry.workDate);
}

TEST(EditManualEntryPresentation, WhatASaveSendsAndWhenItMay)
{
    struct Case {
        const char* name;
        qint64 recorded;
        bool running = false;
        bool unresolved = false;
        // A null pointer stands for a field left as seeded, which is different from an empty
        // string typed over it (the "emptied" row).
        const char* typed = nullptr; // none: the seeded text, untouched
        bool busy = false;
        bool canEditTime = true;
        const char* assignmentID = "p1:t1";
        // Expected.
        std::optional<qint64> sent;
        bool saveDisabled;
        bool warning;
        bool inputsDisabled = false;
    };
    // A duration typed over the seeded one sends what it says: "1:31" is 91 minutes, so 5460
    // seconds, and the recorded 30 extra seconds are dropped. Typing back exactly the seeded
    // "1:30" still sends 5430, so untouched means the text equals the initial text. It does not
    // mean the field was never edited.
    const Case cases[] = {
        { .name = "untouched part-minute", .recorded = 5430, .sent = 5430, .saveDisabled = false, .warning = false },
        { .name = "typed another minute",
            .recorded = 5430,
            .typed = "1:31",
            .sent = 5460,
            .saveDisabled = false,
            .warning = false },
        { .name = "the same text typed again",
            .recorded = 5430,
            .typed = "1:30",
            .sent = 5430,
            .saveDisabled = false,
            .warning = false },
        { .name = "untouched half-minute entry", .recorded = 30, .sent = 30, .saveDisabled = false, .warning = false },
        { .name = "recorded zero", .recorded = 0, .sent = std::nullopt, .saveDisabled = true, .warning = true },
        { .name = "zero typed over a duration",
            .recorded = 600,
            .typed = "0:00",
            .sent = std::nullopt,
            .saveDisabled = true,
            .warning = true },
        { .name = "letters",
            .recorded = 600,
            .typed = "soon",
            .sent = std::nullopt,
            .saveDisabled = true,
            .warning = true },
        { .name = "emptied",
            .recorded = 600,
            .typed = "",
            .sent = std::nullopt,
            .saveDisabled = true,
            .warning = true },
        // A running entry sends no duration and needs none.
        { .name = "running",
            .recorded = 0,
            .running = true,
            .sent = std::nullopt,
            .saveDisabled = false,
            .warning = false },
        { .name = "unresolved times",
            .recorded = 600,
            .unresolved = true,
            .sent = 600,
            .saveDisabled = true,
            .warning = false },
        { .name = "busy",
            .recorded = 600,
            .busy = true,
            .sent = 600,
            .saveDisabled = true,
            .warning = false,
            .inputsDisabled = true },
        // The model refuses the edit itself; Save stays so that it can say why.
        { .name = "time edits refused",
            .recorded = 600,
            .canEditTime = false,
            .sent = 600,
            .saveDisabled = false,
            .warning = false,
            .inputsDisabled = true },
        { .name = "nothing chosen",
            .recorded = 600,
            .assignmentID = "p5:t5",
            .sent = 600,
            .saveDisabled = true,
            .warning = false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TimeEntry entry = makeEntry({ .seconds = c.recorded, .running = c.running, .unresolved = c.unresolved });
        // The seed is always made with seconds hidden. It serves as both the initial text and the
        // untouched default, so present() can tell a typed field from one left as seeded.
        const QString seeded = EditManualEntryPresentation::seed(entry, false).durationText;
        const EditManualEntryPresentation shown = EditManualEntryPresentation::present({
            .entry = entry,
            .assignments = listed,
            .assignmentID = QString::fromLatin1(c.assignmentID),
            .durationText = c.typed ? QString::fromLatin1(c.typed) : seeded,
            .initialDurationText = seeded,
            .isActionBusy = c.busy,
            .canEditTime = c.canEditTime,
        });
        // A running entry shows no duration field and sends no duration, so durationSeconds is not
        // checked for it.
        if (!c.running) {
            EXPECT_EQ(shown.durationSeconds, c.sent);
        }
        EXPECT_EQ(shown.saveDisabled, c.saveDisabled);
        EXPECT_EQ(shown.showsDurationWarning, c.warning);
        EXPECT_EQ(shown.inputsDisabled, c.inputsDisabled);
        EXPECT_EQ(shown.showsDurationField, !c.running);
        EXPECT_EQ(shown.saveTitle, c.busy ? QStringLiteral("Saving\u2026") : QStringLiteral("Save changes"));
    }
}

TEST(EditManualEntryPresentation, AnEntryOnAnAssignmentNoLongerListedOffersItFirst)
{
    const TimeEntry entry = makeEntry({});
    // Only the assignment list changes between the two calls. The entry, the texts and the model's
    // last error stay fixed, and the error is passed through to errorText as it is.
    const auto present = [&](std::vector<Assignment> assignments) {
        return EditManualEntryPresentation::present({
            .entry = entry,
            .assignments = std::move(assignments),
            .assignmentID = entry.assignment().id,
            .durationText = QStringLiteral("0:10"),
            .initialDurationText = QStringLiteral("0:10"),
            .canEditTime = true,
            .lastError = QStringLiteral("Enter a duration greater than zero."),
        });
    };
    const EditManualEntryPresentation listedShown = present(listed);
    EXPECT_EQ(listedShown.assignmentOptions, listed);
    EXPECT_EQ(listedShown.selectedAssignment, listed[1]);
    EXPECT_EQ(listedShown.errorText, QStringLiteral("Enter a duration greater than zero."));

    // The entry's own assignment, "p1:t1", is missing here. It is put first in the options and
    // selected, and Save stays enabled. In the "nothing chosen" row above, an unknown ID that is
    // not the entry's own disables Save instead.
    const std::vector<Assignment> others { listed[0] };
    const EditManualEntryPresentation unlisted = present(others);
    ASSERT_EQ(unlisted.assignmentOptions.size(), 2u);
    EXPECT_EQ(unlisted.assignmentOptions[0], entry.assignment());
    EXPECT_EQ(unlisted.assignmentOptions[1], listed[0]);
    EXPECT_EQ(unlisted.selectedAssignment, entry.assignment());
    EXPECT_FALSE(unlisted.saveDisabled);
}

TEST(EditManualEntryPresentation, TheRunningDurationCountsInThePreferredForm)
{
    const TimeEntry running = makeEntry({ .start = "2025-01-13T09:00:00Z", .running = true });
    const Instant now = instantAt("2025-01-13T10:30:42Z");
    // From 09:00:00 to 10:30:42 is 5442 seconds. That reads "1:30" with seconds hidden and
    // "1:30:42" with them shown; the partial minute is truncated, not rounded.
    EXPECT_EQ(EditManualEntryPresentation::runningDurationText(running, now, false), QStringLiteral("1:30"));
    EXPECT_EQ(EditManualEntryPresentation::runningDurationText(running, now, true), QStringLiteral("1:30:42"));
}

} // namespace
