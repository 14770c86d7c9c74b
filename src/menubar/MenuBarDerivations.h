#pragma once

#include "Instant.h"
#include "MenuBarViewState.h"
#include "OrganizationCalendar.h"
#include "TimeEntry.h"

#include <QString>
#include <QtCore/qnamespace.h>

#include <functional>
#include <optional>
#include <vector>

namespace tallyfern {

// What the popover derives from the model's published values and its own view state at each
// redraw. Pure functions: the views read the model, hand the values in and render the answers.

// The seven day starts of the week that holds `selectedDate`, first weekday first.
std::vector<Instant> menuBarWeekDays(const OrganizationCalendar& calendar, Instant selectedDate);

// The week's entries with the displayed current entry merged in, first: a running current entry
// hides the week entries that stand for it (its `id`, or a `timerID` equal to its
// `presentationID`); a stopped one hides only the entry with its `id`.
std::vector<TimeEntry> menuBarVisibleWeekEntries(
    const std::optional<TimeEntry>& presentedCurrentEntry, const std::vector<TimeEntry>& weekEntries);

// The entries whose work date lies on the day of `day`, latest start first (stable on equal
// starts).
std::vector<TimeEntry> menuBarEntriesOfDay(
    const std::vector<TimeEntry>& visibleWeekEntries, const OrganizationCalendar& calendar, Instant day);

// Whole seconds tracked by `entries` at `now` (0 for none).
qint64 menuBarTotalSeconds(const std::vector<TimeEntry>& entries, Instant now);

// A composer, the saved-time review, an editor, or a prompt card shows over the tracker.
bool menuBarIsAuxiliaryPresented(const MenuBarViewState& state);
// An idle decision may take the popover: one is active and nothing shows over the tracker.
bool menuBarShowsIdleDecision(bool hasActiveIdlePrompt, const MenuBarViewState& state);

// The keyboard selection after an arrow press: `delta` positions along `entries` (latest start
// first) from the selected entry, held at both ends. A selection not among `entries` (nothing, or
// an entry of another day) starts again: at the last entry for a negative delta, at the first
// otherwise. None when the day is empty.
std::optional<QString> menuBarMovedSelection(
    const std::vector<TimeEntry>& entries, const std::optional<QString>& selectedEntryID, int delta);

// What a key does to the entry list.
enum class MenuBarListKey { none, previous, next, toggle };
// Up and down move the selection, Return and Space stop or continue the selected entry; none of
// them while the idle decision or anything over the tracker shows, nor with a modifier.
MenuBarListKey menuBarListKey(
    int key, Qt::KeyboardModifiers modifiers, bool showsIdleDecision, bool isAuxiliaryPresented);

// The card over the tracker: the delete confirmation wins over the start-day choice.
enum class MenuBarPromptCard { none, deletion, startChoice };
MenuBarPromptCard menuBarPromptCard(const MenuBarViewState& state);

// Which screen the popover shows.
enum class MenuBarScreen { signedOut, idleDecision, tracker };
MenuBarScreen menuBarScreen(bool hasSession, bool requiresSignIn, bool showsIdleDecision);

// The popover's width, and its height when fixed (none: the idle panel's own height).
struct MenuBarSize {
    int width = 432;
    std::optional<int> height {};
    friend bool operator==(const MenuBarSize&, const MenuBarSize&) = default;
};
MenuBarSize menuBarSize(bool hasSession, bool showsIdleDecision);

// The values whose changes the popover reacts to.
struct MenuBarWatchedValues {
    bool canUseTracker = false;
    int dismissAuxiliaryRequests = 0;
    // The `id` of the presented current entry.
    std::optional<QString> presentedEntryID {};
    bool isAuxiliaryPresented = false;
    bool showsIdleDecision = false;
    friend bool operator==(const MenuBarWatchedValues&, const MenuBarWatchedValues&) = default;
};

// What the view does after the reactions to a change: set the focus, and report each change of
// auxiliary presentation to the controller, in order.
struct MenuBarReactionEffects {
    std::optional<bool> focus {};
    std::vector<bool> auxiliaryReports {};
    friend bool operator==(const MenuBarReactionEffects&, const MenuBarReactionEffects&) = default;
};

// Runs the reactions to the changes from `previous` to what `watch` now reads off `state` (a
// reset can itself change what is watched, which is then reacted to as well) and leaves the
// settled values in `previous`. Only changes react, never the first values.
MenuBarReactionEffects menuBarSettleChanges(MenuBarWatchedValues& previous,
    const std::function<MenuBarWatchedValues(const MenuBarViewState&)>& watch, MenuBarViewState& state);

} // namespace tallyfern
