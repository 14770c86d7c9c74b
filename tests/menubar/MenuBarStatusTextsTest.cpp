/*
 * Tests how a status state becomes its four texts: the time shown, the tooltip, the accessible
 * name and a label guide whose digit pattern follows the seconds choice. The cases cover the
 * running, resumable, busy, stopped and empty states, each with and without seconds or connection.
 * The equality test shows when a redraw can be skipped.
 */
#include "MenuBarStatusTexts.h"
#include "MenuBarStatusState.h"
#include "StatusTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using State = MenuBarStatusState;

// One texts expectation: the state with the seconds and offline choices passed to describe, and
// all four texts expected back.
struct TextsCase {
    std::string name;
    State state;
    bool showSeconds;
    bool isOffline;
    MenuBarStatusTexts expected;
};

} // namespace

TEST(MenuBarStatusTexts, PerStateSecondsAndConnection)
{
    // 3725 seconds reads as 1:02 without seconds and 1:02:05 with them; the resumable 1800 reads
    // as 0:30.
    const State running { .action = State::Stop {}, .isRunning = true, .displaySeconds = 3725 };
    const State resumable { .action = State::Resume { stoppedEntry("e1", "2024-03-05T09:00:00Z", 1800) },
        .isRunning = false,
        .displaySeconds = 1800 };
    const State busyRunning { .action = State::Unavailable {}, .isRunning = true, .displaySeconds = 3725 };
    const State notResumable { .action = State::Unavailable {}, .isRunning = false, .displaySeconds = 1800 };
    // A default state has no display seconds, so the time shows as dashes in the seconds choice's
    // pattern.
    const State nothing {};

    const QString stopTip = QStringLiteral("Stop timer, or click the time to open Tallyfern");
    const QString openTip = QStringLiteral("Open Tallyfern to choose a timer");
    // The trailing space lets it be prefixed straight onto a tooltip; the accessible name instead
    // starts with "Offline; ".
    const QString offlineTip = QStringLiteral("Offline - Time saved on this computer. ");
    const std::vector<TextsCase> cases {
        { "running", running, false, false,
            { "1:02", stopTip, QStringLiteral("Stop timer; current time 1:02"), "00:00" } },
        { "running with seconds", running, true, false,
            { "1:02:05", stopTip, QStringLiteral("Stop timer; current time 1:02:05"), "00:00:00" } },
        { "resumable", resumable, false, false,
            { "0:30", QStringLiteral("Resume timer, or click the time to open Tallyfern"),
                QStringLiteral("Resume timer; last time 0:30"), "00:00" } },
        { "running while busy", busyRunning, false, false,
            { "1:02", QStringLiteral("Timer update in progress; click to open Tallyfern"),
                QStringLiteral("Timer update in progress; current time 1:02"), "00:00" } },
        { "stopped, no direct action: the time shows, the label does not", notResumable, true, false,
            { "0:30:00", openTip, QStringLiteral("Open Tallyfern; no recent timer"), "00:00:00" } },
        { "no time", nothing, false, false,
            { "--:--", openTip, QStringLiteral("Open Tallyfern; no recent timer"), "00:00" } },
        { "no time, with seconds", nothing, true, false,
            { "--:--:--", openTip, QStringLiteral("Open Tallyfern; no recent timer"), "00:00:00" } },
        { "offline running", running, false, true,
            { "1:02", offlineTip + stopTip, QStringLiteral("Offline; Stop timer; current time 1:02"), "00:00" } },
        { "offline, no time", nothing, false, true,
            { "--:--", offlineTip + openTip, QStringLiteral("Offline; Open Tallyfern; no recent timer"), "00:00" } },
    };
    // Each field is compared on its own, so a failure names the text that differs as well as the
    // case.
    for (const TextsCase& c : cases) {
        const MenuBarStatusTexts texts = MenuBarStatusTexts::describe(c.state, c.showSeconds, c.isOffline);
        EXPECT_EQ(texts.timeText, c.expected.timeText) << c.name;
        EXPECT_EQ(texts.toolTip, c.expected.toolTip) << c.name;
        EXPECT_EQ(texts.accessibleName, c.expected.accessibleName) << c.name;
        EXPECT_EQ(texts.labelGuide, c.expected.labelGuide) << c.name;
    }
}

TEST(MenuBarStatusTexts, EqualOnlyWhenNothingShownChanged)
{
    const State running { .action = State::Stop {}, .isRunning = true, .displaySeconds = 3725 };
    State aSecondLater = running;
    // 3726 is 1:02:06, which still reads 1:02 without seconds.
    aSecondLater.displaySeconds = 3726;
    // Without seconds the next second reads the same and needs no update; with seconds it does.
    EXPECT_EQ(
        MenuBarStatusTexts::describe(running, false, false), MenuBarStatusTexts::describe(aSecondLater, false, false));
    EXPECT_NE(
        MenuBarStatusTexts::describe(running, true, false), MenuBarStatusTexts::describe(aSecondLater, true, false));
    // Going offline alone must make the texts differ, since both the tooltip and the accessible
    // name change.
    EXPECT_NE(MenuBarStatusTexts::describe(running, false, false), MenuBarStatusTexts::describe(running, false, true));
}
