/*
 * Checks QuickTimeEntryPresentation::present. It turns the composer's inputs (listed and selected
 * assignments, the chosen ID, the typed duration, busy, time-edit permission and a pending start
 * or stop) into titles, action text, enabled flags, a duration warning, the seconds to send and
 * the assignment options. Each test runs a table of cases through present or initialAssignmentID
 * and compares the output fields.
 */
#include "QuickTimeEntryPresentation.h"

#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

const Assignment website = acmeAssignment("p1:t1", "Website");
const Assignment mobile = acmeAssignment("p2:t2", "Mobile");
const Assignment archived = acmeAssignment("p9:t9", "Archived");

TEST(QuickTimeEntryPresentation, TitlesAndTheActionFollowTheDurationAndTheModel)
{
    // Fields with defaults may be left out of a row, but designated initializers must still appear
    // in declaration order. A row naming busy, for example, must name it after duration and before
    // title.
    struct Case {
        const char* name;
        const char* duration;
        bool busy = false;
        bool canEditTime = true;
        bool pendingStart = false;
        bool pendingStop = false;
        const char* assignmentID = "p1:t1";
        // Expected.
        const char* title;
        const char* action;
        bool enabled;
        bool warning = false;
        std::optional<qint64> sent = std::nullopt;
    };
    // Worked numbers: "1.5" is 1.5 × 3600 = 5400 seconds, and " 90m " is 90 × 60 = 5400 once
    // trimmed. "abc", "0" and "0:00" warn and disable Save with no seconds. A readable duration
    // while time edits are refused still yields 5400, but with the action off and no warning. Busy
    // rows switch the action text to the ellipsis form and keep the seconds. An empty assignment
    // ID disables even a timer start.
    const Case cases[] = {
        { .name = "nothing typed", .duration = "", .title = "Start timer", .action = "Start timer", .enabled = true },
        { .name = "blanks and line breaks are no duration",
            .duration = "  \n\t ",
            .title = "Start timer",
            .action = "Start timer",
            .enabled = true },
        { .name = "decimal hours",
            .duration = "1.5",
            .title = "Add time",
            .action = "Save",
            .enabled = true,
            .sent = 5400 },
        { .name = "blanks around a duration",
            .duration = " 90m ",
            .title = "Add time",
            .action = "Save",
            .enabled = true,
            .sent = 5400 },
        { .name = "letters",
            .duration = "abc",
            .title = "Add time",
            .action = "Save",
            .enabled = false,
            .warning = true },
        { .name = "zero", .duration = "0", .title = "Add time", .action = "Save", .enabled = false, .warning = true },
        { .name = "zero clock",
            .duration = "0:00",
            .title = "Add time",
            .action = "Save",
            .enabled = false,
            .warning = true },
        // Time edits not allowed: only a typed duration needs them.
        { .name = "duration while time edits are refused",
            .duration = "1.5",
            .canEditTime = false,
            .title = "Add time",
            .action = "Save",
            .enabled = false,
            .sent = 5400 },
        { .name = "start while time edits are refused",
            .duration = "",
            .canEditTime = false,
            .title = "Start timer",
            .action = "Start timer",
            .enabled = true },
        // A start or stop still waiting for the server holds back only a timer start.
        { .name = "start pending",
            .duration = "",
            .pendingStart = true,
            .title = "Start timer",
            .action = "Start timer",
            .enabled = false },
        { .name = "stop pending",
            .duration = "",
            .pendingStop = true,
            .title = "Start timer",
            .action = "Start timer",
            .enabled = false },
        { .name = "duration while a start is pending",
            .duration = "1.5",
            .pendingStart = true,
            .pendingStop = true,
            .title = "Add time",
            .action = "Save",
            .enabled = true,
            .sent = 5400 },
        { .name = "busy starting",
            .duration = "",
            .busy = true,
            .title = "Start timer",
            .action = "Starting\u2026",
            .enabled = false },
        { .name = "busy saving",
            .duration = "1.5",
            .busy = true,
            .title = "Add time",
            .action = "Saving\u2026",
            .enabled = false,
            .sent = 5400 },
        { .name = "nothing chosen",
            .duration = "",
            .assignmentID = "",
            .title = "Start timer",
            .action = "Start timer",
            .enabled = false },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the fields a case varies are given; the omitted fields of the input take their
        // default values.
        const QuickTimeEntryPresentation shown = QuickTimeEntryPresentation::present({
            .assignments = { website, mobile },
            .assignmentID = QString::fromLatin1(c.assignmentID),
            .durationText = QString::fromUtf8(c.duration),
            .isActionBusy = c.busy,
            .canEditTime = c.canEditTime,
            .isPendingStart = c.pendingStart,
            .isPendingStop = c.pendingStop,
        });
        EXPECT_EQ(shown.title, QString::fromUtf8(c.title));
        EXPECT_EQ(shown.actionTitle, QString::fromUtf8(c.action));
        EXPECT_EQ(shown.actionEnabled, c.enabled);
        EXPECT_EQ(shown.showsDurationWarning, c.warning);
        // Busy alone decides whether the inputs are enabled, whatever else the row sets.
        EXPECT_EQ(shown.inputsEnabled, !c.busy);
        EXPECT_EQ(shown.initialDurationSeconds, c.sent);
        // The date help follows the title: the entry wording under "Add time", the timer wording
        // otherwise.
        const bool typed = QString::fromUtf8(c.title) == QStringLiteral("Add time");
        EXPECT_EQ(shown.workDateHelp,
            typed ? QStringLiteral("Date for this time entry") : QStringLiteral("Date to assign this timer"));
    }
}

TEST(QuickTimeEntryPresentation, TheChoiceStaysOfferedWhenTheModelNoLongerListsIt)
{
    struct Case {
        const char* name;
        // selected is the model's selection and assignmentID the composer's pick; chosen and
        // options are what present must give back.
        std::optional<Assignment> selected;
        const char* assignmentID;
        std::optional<Assignment> chosen;
        std::vector<Assignment> options;
    };
    const std::vector<Assignment> listed { website, mobile };
    // With "p2:t2", the listed mobile wins over the unlisted selection. With "p9:t9", the pick
    // matches the selection, which is not listed, so archived is put ahead of website and mobile.
    // An ID found neither in the list nor as the selection yields no choice and leaves the options
    // exactly as listed.
    const Case cases[] = {
        { "listed choice", archived, "p2:t2", mobile, listed },
        // The model's selection that left the list is what a new composer chose: offered first.
        { "selection no longer listed", archived, "p9:t9", archived, { archived, website, mobile } },
        { "nothing chosen", std::nullopt, "", std::nullopt, listed },
        // The user's pick left the list while the model still selects something else: that other
        // assignment is not what the picker shows, so nothing is chosen rather than it.
        { "pick no longer listed", website, "p7:t7", std::nullopt, listed },
        { "pick no longer listed, selection unlisted", archived, "p7:t7", std::nullopt, listed },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QuickTimeEntryPresentation shown = QuickTimeEntryPresentation::present({
            .assignments = listed,
            .selectedAssignment = c.selected,
            .assignmentID = QString::fromLatin1(c.assignmentID),
            .canEditTime = true,
        });
        EXPECT_EQ(shown.assignment, c.chosen);
        EXPECT_EQ(shown.assignmentOptions, c.options);
        // With nothing typed and time edits allowed, the action is enabled exactly when an
        // assignment is chosen.
        EXPECT_EQ(shown.actionEnabled, c.chosen.has_value());
    }
}

TEST(QuickTimeEntryPresentation, ANewComposerChoosesTheSelectionElseTheFirstListed)
{
    // The model's selection wins even when it is unlisted. Without one, the first listed
    // assignment is taken, whichever order the list is in; with neither, the ID is empty.
    EXPECT_EQ(QuickTimeEntryPresentation::initialAssignmentID(archived, { website, mobile }), archived.id);
    EXPECT_EQ(QuickTimeEntryPresentation::initialAssignmentID(std::nullopt, { mobile, website }), mobile.id);
    EXPECT_EQ(QuickTimeEntryPresentation::initialAssignmentID(std::nullopt, {}), QString());
}

} // namespace
