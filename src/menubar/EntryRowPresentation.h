#pragma once

#include "Instant.h"
#include "OrganizationCalendar.h"
#include "TimeEntry.h"
#include "WorkItem.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

// What the model and the popover's state say about every row at one redraw.
struct EntryRowContext {
    bool isActionBusy = false;
    bool isPendingStart = false;
    bool canResumeTimer = false;
    std::optional<QString> resumeUnavailableReason {};
    bool canEditTime = false;
    // The model's presented current entry: the only timer a row's stop can stop.
    std::optional<TimeEntry> presentedCurrentEntry {};
    // The `entryId`s of the saved offline events, and whether the offline layer holds review text.
    std::vector<QString> offlineEventEntryIDs {};
    bool hasOfflineReview = false;
    bool showTimerSeconds = false;
    std::optional<QString> selectedEntryID {};
    std::optional<QString> hoveredEntryID {};
    std::optional<QString> stoppingEntryID {};
};

// One entry row as it shows now. Compares equal when nothing visible changed, so a widget
// applies only what did.
struct EntryRowPresentation {
    enum class Background { none, running, selected, hovered };
    enum class TimerLook { stop, play, spinner };
    enum class TimerAction { stop, continueEntry };
    enum class MenuAction { openWorkItem, stopTimer, startToday, resumeTimer, edit, remove };

    struct TimerButton {
        TimerLook look = TimerLook::play;
        // Violet for a running entry, the secondary colour otherwise.
        bool violet = false;
        bool enabled = false;
        std::optional<QString> toolTip {};
        QString accessibleName {};
        TimerAction action = TimerAction::continueEntry;
        friend bool operator==(const TimerButton&, const TimerButton&) = default;
    };

    struct MenuItem {
        MenuAction action {};
        QString title {};
        bool enabled = true;
        std::optional<QString> toolTip {};
        bool destructive = false;
        bool dividerAfter = false;
        friend bool operator==(const MenuItem&, const MenuItem&) = default;
    };

    QString id {};
    QString presentationID {};
    QString clientName {};
    QString projectName {};
    // "General work" for an entry without a task name.
    QString taskName {};
    std::optional<QString> note {};
    // "Needs review" or "Waiting to sync" while saved offline events belong to the entry.
    std::optional<QString> syncMarker {};
    // Only a work item whose address may be opened; otherwise its label as plain text.
    std::optional<WorkItem> workItem {};
    std::optional<QString> workItemText {};
    bool isRunning = false;
    Background background = Background::none;
    TimerButton timerButton;
    std::vector<MenuItem> menu {};
    // A double click opens the editor.
    bool opensEditor = false;

    friend bool operator==(const EntryRowPresentation&, const EntryRowPresentation&) = default;
};

// `canStartToday` is the model's answer for this entry.
EntryRowPresentation presentEntryRow(const TimeEntry& entry, const EntryRowContext& context, bool canStartToday);

// Whether `entry` is the model's presented current entry or the server's record of it: the model's
// stop command stops that entry, whatever row asks, so only its row may offer or run a stop.
bool showsCurrentEntry(const TimeEntry& entry, const std::optional<TimeEntry>& presentedCurrentEntry);

// Whether a stopped entry continues at once (its work date is today in the organisation
// calendar) or first asks which day to continue on.
bool entryContinuesToday(const TimeEntry& entry, const OrganizationCalendar& calendar, Instant now);

// The empty day's headline: "No time logged today" or "No time logged on this day".
QString emptyDayHeadline(Instant selectedDate, const OrganizationCalendar& calendar, Instant now);

} // namespace tallyfern
