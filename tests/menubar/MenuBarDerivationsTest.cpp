/*
 * Tests the free functions that turn tracker data and menu-bar view state into what the popover
 * shows and how it reacts. Most tests are case tables run under SCOPED_TRACE. Several build on one
 * another: watched derives the values the reaction table compares from menuBarIsAuxiliaryPresented
 * and menuBarShowsIdleDecision, whose own rules are tested first. The calendar tests use zones
 * with irregular days, so day starts are compared as instants, not as fixed 24-hour steps.
 */
#include "MenuBarDerivations.h"
#include "PresenterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tallyfern {

// GoogleTest finds PrintTo by argument-dependent lookup, hence the tallyfern namespace; a focus
// left unset prints as unchanged.
inline void PrintTo(const MenuBarReactionEffects& effects, std::ostream* out)
{
    *out << "focus " << (effects.focus ? (*effects.focus ? "true" : "false") : "unchanged") << ", reports [";
    for (const bool report : effects.auxiliaryReports)
        *out << (report ? " true" : " false");
    *out << " ]";
}

} // namespace tallyfern

using namespace tallyfern;

namespace {

// Reduces entries to their ids so expected orders can be written as id lists.
std::vector<QString> idsOf(const std::vector<TimeEntry>& entries)
{
    std::vector<QString> ids;
    for (const TimeEntry& entry : entries)
        ids.push_back(entry.id);
    return ids;
}

} // namespace

TEST(MenuBarWeekDays, SevenDayStartsFromTheFirstWeekday)
{
    struct Case {
        const char* zone;
        qint64 weekStartsOn;
        const char* selected;
        QDate first;
    };
    // weekStartsOn 1 is Monday-first and 0 Sunday-first, as the first rows show: Wednesday 1
    // January 2025 goes back to Monday 30 or Sunday 29 December. In Berlin 2025-01-04T23:00Z is
    // Sunday 5 January, so a Sunday-first week starts on that day itself.
    const Case cases[] = {
        // Wednesday 2025-01-01: the week reaches back into the old year.
        { "UTC", 1, "2025-01-01T00:00:00Z", QDate(2024, 12, 30) },
        { "UTC", 0, "2025-01-01T00:00:00Z", QDate(2024, 12, 29) },
        { "UTC", 1, "2024-12-31T00:00:00Z", QDate(2024, 12, 30) },
        { "UTC", 0, "2024-12-28T00:00:00Z", QDate(2024, 12, 22) },
        { "Europe/Berlin", 1, "2024-12-31T23:00:00Z", QDate(2024, 12, 30) },
        { "Europe/Berlin", 0, "2025-01-04T23:00:00Z", QDate(2025, 1, 5) },
        // A week with Berlin's 23-hour day and one with São Paulo's day without a midnight.
        { "Europe/Berlin", 0, "2025-04-01T22:00:00Z", QDate(2025, 3, 30) },
        { "America/Sao_Paulo", 1, "2018-11-04T03:00:00Z", QDate(2018, 10, 29) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(std::string(test.zone) + " " + std::to_string(test.weekStartsOn) + " " + test.selected);
        const OrganizationCalendar calendar = calendarIn(test.zone, test.weekStartsOn);
        const std::vector<Instant> days = menuBarWeekDays(calendar, instantAt(test.selected));
        ASSERT_EQ(days.size(), 7u);
        // Each day must carry both the right date and exactly that date's start of day, which
        // differs from adding 24 hours on short days and days without a midnight.
        for (int offset = 0; offset < 7; ++offset) {
            const QDate expected = test.first.addDays(offset);
            EXPECT_EQ(calendar.date(days[offset]), expected) << offset;
            EXPECT_EQ(days[offset], calendar.startOfDay(expected)) << offset;
        }
    }
    // Sunday-first around a Monday-first organisation's Sunday: the other week.
    EXPECT_EQ(menuBarWeekDays(calendarIn("UTC", 1), instantAt("2024-12-29T00:00:00Z")).front(),
        instantAt("2024-12-23T00:00:00Z"));
}

TEST(MenuBarWeekDays, DaysBeyondTheSupportedRangeAreLeftOut)
{
    // The last supported day is a Friday; its Monday-first week lacks Saturday and Sunday.
    const std::vector<Instant> days = menuBarWeekDays(calendarIn("UTC", 1), instantAt("9999-12-31T00:00:00Z"));
    // Only 27 to 31 December 9999 remain: days past the last supported one are dropped rather than
    // produced.
    ASSERT_EQ(days.size(), 5u);
    EXPECT_EQ(days.front(), instantAt("9999-12-27T00:00:00Z"));
    EXPECT_EQ(days.back(), instantAt("9999-12-31T00:00:00Z"));
}

TEST(MenuBarVisibleWeekEntries, CurrentEntryFirstHidingWhatStandsForIt)
{
    struct Case {
        std::string name;
        std::optional<TimeEntry> current;
        std::vector<TimeEntry> week;
        std::vector<QString> expectedIDs;
    };
    // Second case: the current entry goes first; the week then drops x, whose timer is T, and its
    // own copy of cur, while keeping y, z and the entry whose id happens to be T.
    const std::vector<Case> cases {
        { "no current entry: the week unchanged", std::nullopt,
            { makeEntry({ .id = "b" }), makeEntry({ .id = "a", .timerID = "T" }), makeEntry({ .id = "c" }) },
            { "b", "a", "c" } },
        { "running with a timer hides its id and every record of its timer",
            makeEntry({ .id = "cur", .timerID = "T", .running = true }),
            { makeEntry({ .id = "x", .timerID = "T" }), makeEntry({ .id = "cur", .timerID = "T" }),
                makeEntry({ .id = "y", .timerID = "U" }), makeEntry({ .id = "z" }), makeEntry({ .id = "T" }) },
            { "cur", "y", "z", "T" } },
        { "running without a timer hides records whose timer is its id", makeEntry({ .id = "L", .running = true }),
            { makeEntry({ .id = "w", .timerID = "L" }), makeEntry({ .id = "L" }), makeEntry({ .id = "u" }) },
            { "L", "u" } },
        { "stopped hides only its own id", makeEntry({ .id = "S", .timerID = "T" }),
            { makeEntry({ .id = "S", .timerID = "T" }), makeEntry({ .id = "t", .timerID = "T" }),
                makeEntry({ .id = "u" }) },
            { "S", "t", "u" } },
        { "unresolved times count as stopped", makeEntry({ .id = "S", .timerID = "T", .unresolved = true }),
            { makeEntry({ .id = "t", .timerID = "T" }), makeEntry({ .id = "S" }) }, { "S", "t" } },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const std::vector<TimeEntry> visible = menuBarVisibleWeekEntries(test.current, test.week);
        EXPECT_EQ(idsOf(visible), test.expectedIDs);
        // The current entry is placed first as passed in, not the week's copy of it; with none,
        // the week comes back unchanged.
        if (test.current)
            EXPECT_EQ(visible.front(), *test.current);
        else
            EXPECT_EQ(visible, test.week);
    }
}

TEST(MenuBarEntriesOfDay, WorkDateDecidesLatestFirstStableOnEqualStarts)
{
    const OrganizationCalendar berlin = calendarIn("Europe/Berlin");
    // Tuesday 2025-01-14 begins at 23:00 UTC the evening before.
    const char* tuesday = "2025-01-13T23:00:00Z";
    const std::vector<TimeEntry> visible {
        makeEntry({ .id = "current", .start = "2025-01-14T08:00:00Z", .workDate = tuesday, .running = true }),
        makeEntry({ .id = "same-start", .start = "2025-01-14T08:00:00Z", .workDate = tuesday }),
        makeEntry({ .id = "early", .start = "2025-01-14T07:00:00Z", .workDate = tuesday }),
        // Started late on Monday in Berlin, yet counts for Tuesday.
        makeEntry({ .id = "monday-night", .start = "2025-01-13T22:30:00Z", .workDate = tuesday }),
        makeEntry({ .id = "monday", .start = "2025-01-13T10:00:00Z", .workDate = "2025-01-12T23:00:00Z" }),
        makeEntry({ .id = "late", .start = "2025-01-14T15:00:00Z", .workDate = tuesday }),
        makeEntry({ .id = "also-same", .start = "2025-01-14T08:00:00Z", .workDate = tuesday }),
    };
    // Latest start first: late at 15:00, then the three 08:00 entries in input order, then early
    // at 07:00, then monday-night at 22:30 the UTC evening before. monday is left out because its
    // work date is the Monday.
    const std::vector<QString> expected { "late", "current", "same-start", "also-same", "early", "monday-night" };
    EXPECT_EQ(idsOf(menuBarEntriesOfDay(visible, berlin, instantAt(tuesday))), expected);
    EXPECT_EQ(idsOf(menuBarEntriesOfDay(visible, berlin, instantAt("2025-01-12T23:00:00Z"))),
        std::vector<QString> { "monday" });
    // Wednesday has no entries, so the list is empty.
    EXPECT_TRUE(menuBarEntriesOfDay(visible, berlin, instantAt("2025-01-15T23:00:00Z")).empty());
}

TEST(MenuBarTotalSeconds, SumsElapsedAtTheInstant)
{
    const Instant now = instantAt("2025-01-14T10:00:00Z");
    const std::vector<TimeEntry> entries {
        makeEntry({ .id = "a", .seconds = 1800 }),
        makeEntry({ .id = "b", .start = "2025-01-14T09:00:00Z", .running = true }),
        makeEntry({ .id = "c", .seconds = 90, .unresolved = true }),
    };
    // Stopped and unresolved entries add their recorded seconds; the running one adds its time up
    // to now, 09:00 to 10:00, which is 3600.
    EXPECT_EQ(menuBarTotalSeconds(entries, now), 1800 + 3600 + 90);
    EXPECT_EQ(menuBarTotalSeconds({}, now), 0);
}

TEST(MenuBarScreen, ScreenAndSizePerSignInAndIdleState)
{
    struct Case {
        const char* name;
        bool hasSession;
        bool requiresSignIn;
        bool showsIdleDecision;
        MenuBarScreen screen;
        MenuBarSize size;
    };
    const Case cases[] = {
        { "signed out", false, false, false, MenuBarScreen::signedOut, { 432, 400 } },
        { "signed out with an idle prompt", false, false, true, MenuBarScreen::signedOut, { 432, 400 } },
        // An expired session is still a session: the sign-in screen keeps the tracker's height.
        { "session expired", true, true, false, MenuBarScreen::signedOut, { 432, 640 } },
        { "tracker", true, false, false, MenuBarScreen::tracker, { 432, 640 } },
        { "idle decision", true, false, true, MenuBarScreen::idleDecision, { 432, std::nullopt } },
    };
    // Screen and size are decided apart: the size depends only on having a session and on the idle
    // decision, so an expired session shows the sign-in screen at the tracker's 640 height, and
    // the idle decision leaves the height unset.
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(menuBarScreen(test.hasSession, test.requiresSignIn, test.showsIdleDecision), test.screen);
        EXPECT_EQ(menuBarSize(test.hasSession, test.showsIdleDecision), test.size);
    }
}

TEST(MenuBarViewState, AuxiliaryPresentationPostponesTheIdleDecision)
{
    const TimeEntry entry = makeEntry({});
    const std::vector<std::function<void(MenuBarViewState&)>> opens {
        [](MenuBarViewState& state) { state.showingSavedReview = true; },
        [](MenuBarViewState& state) { state.showingEntryComposer = true; },
        [&](MenuBarViewState& state) { state.editingEntry = entry; },
        [&](MenuBarViewState& state) { state.entryPendingDeletion = entry; },
        [&](MenuBarViewState& state) { state.entryPendingStartChoice = entry; },
    };
    const MenuBarViewState closed;
    EXPECT_FALSE(menuBarIsAuxiliaryPresented(closed));
    EXPECT_TRUE(menuBarShowsIdleDecision(true, closed));
    EXPECT_FALSE(menuBarShowsIdleDecision(false, closed));
    // Each of the five view-state fields alone counts as something presented over the tracker and
    // hides an idle decision that would otherwise show.
    for (size_t index = 0; index < opens.size(); ++index) {
        SCOPED_TRACE(index);
        MenuBarViewState state;
        opens[index](state);
        EXPECT_TRUE(menuBarIsAuxiliaryPresented(state));
        EXPECT_FALSE(menuBarShowsIdleDecision(true, state));
    }
}

namespace {

// What the reactions read off the model.
struct ModelReading {
    // The defaults describe a usable tracker presenting e1 with no dismiss requests and no idle
    // prompt; cases override single fields.
    bool canUseTracker = true;
    int dismissAuxiliaryRequests = 0;
    std::optional<QString> presentedEntryID = QStringLiteral("e1");
    bool hasActiveIdlePrompt = false;
};

// Model fields are copied as they are, while the auxiliary and idle-decision flags come from the
// view state through the functions tested above.
MenuBarWatchedValues watched(const ModelReading& model, const MenuBarViewState& state)
{
    return { .canUseTracker = model.canUseTracker,
        .dismissAuxiliaryRequests = model.dismissAuxiliaryRequests,
        .presentedEntryID = model.presentedEntryID,
        .isAuxiliaryPresented = menuBarIsAuxiliaryPresented(state),
        .showsIdleDecision = menuBarShowsIdleDecision(model.hasActiveIdlePrompt, state) };
}

using StateChange = std::function<void(MenuBarViewState&)>;

struct ReactionCase {
    std::string name;
    // The view state and model the values were last settled on.
    StateChange before;
    ModelReading modelBefore;
    // What changed since: the model, and what the user did in the view.
    ModelReading modelAfter;
    StateChange userChange;
    // What the reactions change on top of that.
    StateChange reactions;
    // The focus change and the auxiliary-presentation reports that settling is expected to return.
    MenuBarReactionEffects effects;
};

} // namespace

TEST(MenuBarSettleChanges, ReactionTable)
{
    const TimeEntry entry = makeEntry({ .id = "e1", .timerID = "T1" });
    // Opens all five auxiliary fields at once.
    const auto openAll = [entry](MenuBarViewState& state) {
        state.showingSavedReview = true;
        state.showingEntryComposer = true;
        state.editingEntry = entry;
        state.entryPendingDeletion = entry;
        state.entryPendingStartChoice = entry;
    };
    const auto openComposer = [](MenuBarViewState& state) { state.showingEntryComposer = true; };
    const auto closeComposer = [](MenuBarViewState& state) { state.showingEntryComposer = false; };
    const auto openStartChoice = [entry](MenuBarViewState& state) { state.entryPendingStartChoice = entry; };
    const auto clearAllButStartChoice = [](MenuBarViewState& state) {
        state.showingSavedReview = false;
        state.showingEntryComposer = false;
        state.editingEntry.reset();
        state.entryPendingDeletion.reset();
    };
    const auto clearSelection = [](MenuBarViewState& state) { state.selectedEntryID.reset(); };
    const auto clearStartChoice = [](MenuBarViewState& state) { state.entryPendingStartChoice.reset(); };
    // Composes two changes, applied in the order given.
    const auto both = [](StateChange first, StateChange second) {
        return [=](MenuBarViewState& state) {
            first(state);
            second(state);
        };
    };
    const StateChange nothing = [](MenuBarViewState&) {};
    const ModelReading usable;
    const ModelReading unusable { .canUseTracker = false };
    const ModelReading dismissed { .dismissAuxiliaryRequests = 1 };
    const ModelReading idle { .hasActiveIdlePrompt = true };
    const ModelReading unusableIdle { .canUseTracker = false, .hasActiveIdlePrompt = true };
    const MenuBarReactionEffects none;
    // A report of false means the last auxiliary view closed; focus true goes with the tracker
    // taking it back, focus false with a waiting idle decision taking over.
    const MenuBarReactionEffects closedToTracker { .focus = true, .auxiliaryReports = { false } };
    const MenuBarReactionEffects closedToIdle { .focus = false, .auxiliaryReports = { false } };

    // Reports follow changes of isAuxiliaryPresented. Losing usability with everything open leaves
    // the start-day choice open, so nothing is reported. A dismiss request closes that choice too
    // and reports false.
    const std::vector<ReactionCase> cases {
        { "losing usability closes all but the start-day choice and drops the selection", openAll, usable, unusable,
            nothing, both(clearAllButStartChoice, clearSelection), none },
        { "losing usability with the start-day prompt open leaves it", openStartChoice, usable, unusable, nothing,
            clearSelection, none },
        { "losing usability with the composer open reports it closed", openComposer, usable, unusable, nothing,
            both(closeComposer, clearSelection), closedToTracker },
        { "losing usability behind the composer hands over to a waiting idle decision", openComposer, idle,
            unusableIdle, nothing, both(closeComposer, clearSelection), closedToIdle },
        { "regaining usability does nothing", openComposer, unusable, usable, nothing, nothing, none },
        { "a dismiss request closes everything, the start-day prompt too, and keeps the selection", openAll, usable,
            dismissed, nothing, both(clearAllButStartChoice, clearStartChoice), closedToTracker },
        { "a dismiss request with only the start-day prompt open reports it closed", openStartChoice, usable, dismissed,
            nothing, clearStartChoice, closedToTracker },
        { "a dismiss request with the composer open reports it closed", openComposer, usable, dismissed, nothing,
            closeComposer, closedToTracker },
        { "a dismiss request with nothing open", nothing, usable, dismissed, nothing, nothing, none },
        { "another presented entry clears the selection", nothing, usable, { .presentedEntryID = "e2" }, nothing,
            clearSelection, none },
        { "no presented entry any more clears the selection", nothing, usable, { .presentedEntryID = std::nullopt },
            nothing, clearSelection, none },
        { "the same presented entry keeps the selection", nothing, usable, usable, nothing, nothing, none },
        { "an idle prompt while the composer is open leaves the tracker", openComposer, usable, idle, nothing, nothing,
            none },
        { "closing the composer hands over to the idle decision", openComposer, idle, idle, closeComposer, nothing,
            closedToIdle },
        { "closing the composer without an idle prompt focuses the list", openComposer, usable, usable, closeComposer,
            nothing, closedToTracker },
        { "opening the composer reports it", nothing, usable, usable, openComposer, nothing,
            { .auxiliaryReports = { true } } },
        { "opening the composer over an idle decision postpones it", nothing, idle, idle, openComposer, nothing,
            { .focus = true, .auxiliaryReports = { true } } },
        { "an idle prompt on the tracker takes the focus", nothing, usable, idle, nothing, nothing,
            { .focus = false } },
        { "the idle decision ending gives the focus back", nothing, idle, usable, nothing, nothing, { .focus = true } },
    };
    for (const ReactionCase& test : cases) {
        SCOPED_TRACE(test.name);
        MenuBarViewState state;
        // Every case starts from a selection, a stopping entry and a hover, so cases that must
        // keep them show that they survive.
        state.selectedEntryID = QStringLiteral("T1");
        state.stoppingEntryID = QStringLiteral("e1");
        state.hoveredEntryID.enter(QStringLiteral("e1"));
        test.before(state);
        // previous holds the values last settled on, taken before the user's change; expected is
        // the user's change plus the listed reactions.
        MenuBarWatchedValues previous = watched(test.modelBefore, state);
        test.userChange(state);
        MenuBarViewState expected = state;
        test.reactions(expected);

        const ModelReading model = test.modelAfter;
        // The watched values are passed as a function of the view state, so settling can read them
        // again after its own changes to state.
        const MenuBarReactionEffects effects = menuBarSettleChanges(
            previous, [&model](const MenuBarViewState& current) { return watched(model, current); }, state);

        EXPECT_EQ(state, expected);
        EXPECT_EQ(effects, test.effects);
        // previous is updated in place to the settled values; a second call from it must then find
        // nothing to react to and leave the state as it is.
        EXPECT_EQ(previous, watched(model, state));
        // Settled: a second pass finds nothing to react to.
        MenuBarViewState again = state;
        EXPECT_EQ(menuBarSettleChanges(
                      previous, [&model](const MenuBarViewState& current) { return watched(model, current); }, again),
            none);
        EXPECT_EQ(again, state);
    }
}

TEST(MenuBarMovedSelection, MovesWithinTheDayAndStartsAgainFromOutside)
{
    // Latest first, as the day lists them; "b" shows by its timer.
    const std::vector<TimeEntry> day {
        makeEntry({ .id = "a" }),
        makeEntry({ .id = "b1", .timerID = "b" }),
        makeEntry({ .id = "c" }),
    };
    struct Case {
        std::string name;
        std::vector<TimeEntry> entries;
        std::optional<QString> selected;
        int delta;
        std::optional<QString> expected;
    };
    // b1 is listed by its timer b, so moving down from a lands on b, and a selection of b1 matches
    // nothing in the day and counts as none.
    const std::vector<Case> cases {
        { "an empty day clears the selection", {}, QStringLiteral("a"), 1, std::nullopt },
        { "down with nothing selected takes the first", day, std::nullopt, 1, QStringLiteral("a") },
        { "up with nothing selected takes the last", day, std::nullopt, -1, QStringLiteral("c") },
        { "down moves one on, by presentation id", day, QStringLiteral("a"), 1, QStringLiteral("b") },
        { "up moves one back", day, QStringLiteral("c"), -1, QStringLiteral("b") },
        { "down at the end stays", day, QStringLiteral("c"), 1, QStringLiteral("c") },
        { "up at the top stays", day, QStringLiteral("a"), -1, QStringLiteral("a") },
        { "a selection of another day counts as none going down", day, QStringLiteral("z"), 1, QStringLiteral("a") },
        { "a selection of another day counts as none going up", day, QStringLiteral("z"), -1, QStringLiteral("c") },
        { "an entry's own id is not its presentation id", day, QStringLiteral("b1"), 1, QStringLiteral("a") },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(menuBarMovedSelection(test.entries, test.selected, test.delta), test.expected);
    }
}

TEST(MenuBarListKey, KeysDriveTheListOnlyOnTheBareTracker)
{
    struct Case {
        std::string name;
        int key;
        Qt::KeyboardModifiers modifiers;
        bool idle;
        bool auxiliary;
        MenuBarListKey expected;
    };
    // Keys act only with no modifier or the keypad one, and never during the idle decision or with
    // an auxiliary view shown; Left is not taken by the list.
    const std::vector<Case> cases {
        { "up", Qt::Key_Up, Qt::NoModifier, false, false, MenuBarListKey::previous },
        { "down", Qt::Key_Down, Qt::NoModifier, false, false, MenuBarListKey::next },
        { "keypad down", Qt::Key_Down, Qt::KeypadModifier, false, false, MenuBarListKey::next },
        { "return", Qt::Key_Return, Qt::NoModifier, false, false, MenuBarListKey::toggle },
        { "keypad enter", Qt::Key_Enter, Qt::KeypadModifier, false, false, MenuBarListKey::toggle },
        { "space", Qt::Key_Space, Qt::NoModifier, false, false, MenuBarListKey::toggle },
        { "a letter", Qt::Key_A, Qt::NoModifier, false, false, MenuBarListKey::none },
        { "left belongs to the day header", Qt::Key_Left, Qt::NoModifier, false, false, MenuBarListKey::none },
        { "with a modifier", Qt::Key_Down, Qt::ShiftModifier, false, false, MenuBarListKey::none },
        { "during the idle decision", Qt::Key_Down, Qt::NoModifier, true, false, MenuBarListKey::none },
        { "return during the idle decision", Qt::Key_Return, Qt::NoModifier, true, false, MenuBarListKey::none },
        { "with something over the tracker", Qt::Key_Up, Qt::NoModifier, false, true, MenuBarListKey::none },
        { "space with something over the tracker", Qt::Key_Space, Qt::NoModifier, false, true, MenuBarListKey::none },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EXPECT_EQ(menuBarListKey(test.key, test.modifiers, test.idle, test.auxiliary), test.expected);
    }
}

TEST(MenuBarPromptCard, DeletionWinsOverTheStartDayChoice)
{
    const TimeEntry entry = makeEntry({});
    MenuBarViewState state;
    // With both prompts pending, deletion is shown; clearing it brings the start-day choice back,
    // which waited behind it.
    EXPECT_EQ(menuBarPromptCard(state), MenuBarPromptCard::none);
    state.entryPendingStartChoice = entry;
    EXPECT_EQ(menuBarPromptCard(state), MenuBarPromptCard::startChoice);
    state.entryPendingDeletion = entry;
    EXPECT_EQ(menuBarPromptCard(state), MenuBarPromptCard::deletion);
    state.entryPendingDeletion.reset();
    EXPECT_EQ(menuBarPromptCard(state), MenuBarPromptCard::startChoice);
}
