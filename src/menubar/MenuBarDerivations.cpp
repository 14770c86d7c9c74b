#include "MenuBarDerivations.h"

#include <algorithm>
#include <iterator>
#include <utility>

namespace tallyfern {

std::vector<Instant> menuBarWeekDays(const OrganizationCalendar& calendar, Instant selectedDate)
{
    const Instant weekStart = calendar.startOfWeek(selectedDate);
    std::vector<Instant> days;
    days.reserve(7);
    for (int offset = 0; offset < 7; ++offset) {
        if (const std::optional<Instant> day = calendar.startOfDayAdding(weekStart, offset))
            days.push_back(*day);
    }
    return days;
}

std::vector<TimeEntry> menuBarVisibleWeekEntries(
    const std::optional<TimeEntry>& presentedCurrentEntry, const std::vector<TimeEntry>& weekEntries)
{
    if (!presentedCurrentEntry)
        return weekEntries;
    const TimeEntry& current = *presentedCurrentEntry;
    const auto standsForCurrent = [&current](const TimeEntry& entry) {
        if (entry.id == current.id)
            return true;
        // Only a running entry's later server records carry its timer (or local) id.
        return current.isRunning() && entry.timerID && *entry.timerID == current.presentationID();
    };
    std::vector<TimeEntry> visible;
    visible.reserve(weekEntries.size() + 1);
    visible.push_back(current);
    for (const TimeEntry& entry : weekEntries) {
        if (!standsForCurrent(entry))
            visible.push_back(entry);
    }
    return visible;
}

std::vector<TimeEntry> menuBarEntriesOfDay(
    const std::vector<TimeEntry>& visibleWeekEntries, const OrganizationCalendar& calendar, Instant day)
{
    std::vector<TimeEntry> entries;
    // The work date decides the day, not the start: a timer started late the evening before can
    // count for this day.
    std::copy_if(visibleWeekEntries.begin(), visibleWeekEntries.end(), std::back_inserter(entries),
        [&](const TimeEntry& entry) { return calendar.isSameDay(entry.workDate, day); });
    // Stable, so that the merged current entry stays ahead of a week entry with the same start.
    std::stable_sort(entries.begin(), entries.end(),
        [](const TimeEntry& first, const TimeEntry& second) { return first.startedAt > second.startedAt; });
    return entries;
}

qint64 menuBarTotalSeconds(const std::vector<TimeEntry>& entries, Instant now)
{
    qint64 total = 0;
    for (const TimeEntry& entry : entries)
        total += entry.elapsed(now);
    return total;
}

bool menuBarIsAuxiliaryPresented(const MenuBarViewState& state)
{
    return state.showingSavedReview || state.showingEntryComposer || state.editingEntry || state.entryPendingDeletion
        || state.entryPendingStartChoice;
}

bool menuBarShowsIdleDecision(bool hasActiveIdlePrompt, const MenuBarViewState& state)
{
    return hasActiveIdlePrompt && !menuBarIsAuxiliaryPresented(state);
}

std::optional<QString> menuBarMovedSelection(
    const std::vector<TimeEntry>& entries, const std::optional<QString>& selectedEntryID, int delta)
{
    if (entries.empty())
        return std::nullopt;
    const auto selected = selectedEntryID ? std::find_if(entries.begin(), entries.end(),
                              [&](const TimeEntry& entry) { return entry.presentationID() == *selectedEntryID; })
                                          : entries.end();
    if (selected == entries.end())
        return delta < 0 ? entries.back().presentationID() : entries.front().presentationID();
    const qint64 last = static_cast<qint64>(entries.size()) - 1;
    const qint64 position = std::clamp<qint64>(std::distance(entries.begin(), selected) + qint64(delta), 0, last);
    return entries[static_cast<std::size_t>(position)].presentationID();
}

MenuBarListKey menuBarListKey(
    int key, Qt::KeyboardModifiers modifiers, bool showsIdleDecision, bool isAuxiliaryPresented)
{
    // The keypad's arrows and Enter count as the plain keys.
    if ((modifiers & ~Qt::KeypadModifier) != Qt::NoModifier || showsIdleDecision || isAuxiliaryPresented)
        return MenuBarListKey::none;
    switch (key) {
    case Qt::Key_Up:
        return MenuBarListKey::previous;
    case Qt::Key_Down:
        return MenuBarListKey::next;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        return MenuBarListKey::toggle;
    default:
        return MenuBarListKey::none;
    }
}

MenuBarPromptCard menuBarPromptCard(const MenuBarViewState& state)
{
    if (state.entryPendingDeletion)
        return MenuBarPromptCard::deletion;
    if (state.entryPendingStartChoice)
        return MenuBarPromptCard::startChoice;
    return MenuBarPromptCard::none;
}

MenuBarScreen menuBarScreen(bool hasSession, bool requiresSignIn, bool showsIdleDecision)
{
    if (!hasSession || requiresSignIn)
        return MenuBarScreen::signedOut;
    if (showsIdleDecision)
        return MenuBarScreen::idleDecision;
    return MenuBarScreen::tracker;
}

MenuBarSize menuBarSize(bool hasSession, bool showsIdleDecision)
{
    // An expired session still is a session: its sign-in screen keeps the tracker's height.
    if (!hasSession)
        return { 432, 400 };
    if (showsIdleDecision)
        return { 432, std::nullopt };
    return { 432, 640 };
}

namespace {

// What closes when the user may no longer work with the tracker or the controller asks for the
// popover to close: everything over the tracker except the start-day choice, which waits for an
// answer while the tracker shows.
void closeAuxiliaryViews(MenuBarViewState& state)
{
    state.showingSavedReview = false;
    state.showingEntryComposer = false;
    state.editingEntry.reset();
    state.entryPendingDeletion.reset();
}

} // namespace

MenuBarReactionEffects menuBarSettleChanges(MenuBarWatchedValues& previous,
    const std::function<MenuBarWatchedValues(const MenuBarViewState&)>& watch, MenuBarViewState& state)
{
    MenuBarReactionEffects effects;
    // A reset changes at most what the next round sees (auxiliary presentation, and with it the
    // idle decision); nothing sets again what a reset cleared, so a few rounds always settle.
    constexpr int kMaximumRounds = 4;
    for (int round = 0; round < kMaximumRounds; ++round) {
        const MenuBarWatchedValues current = watch(state);
        if (current == previous)
            break;
        const MenuBarWatchedValues old = std::exchange(previous, current);

        if (old.canUseTracker && !current.canUseTracker) {
            closeAuxiliaryViews(state);
            state.selectedEntryID.reset();
        }
        if (old.dismissAuxiliaryRequests != current.dismissAuxiliaryRequests) {
            closeAuxiliaryViews(state);
            // The start-day card goes too: left open, it would keep the popover from ever closing.
            state.entryPendingStartChoice.reset();
        }
        if (old.presentedEntryID != current.presentedEntryID)
            state.selectedEntryID.reset();
        if (old.isAuxiliaryPresented != current.isAuxiliaryPresented) {
            if (!current.isAuxiliaryPresented)
                effects.focus = !current.showsIdleDecision;
            effects.auxiliaryReports.push_back(current.isAuxiliaryPresented);
        }
        if (old.showsIdleDecision != current.showsIdleDecision)
            effects.focus = !current.showsIdleDecision;
    }
    return effects;
}

} // namespace tallyfern
