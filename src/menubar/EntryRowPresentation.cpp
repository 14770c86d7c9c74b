/*
 * Turns one TimeEntry plus an EntryRowContext, shared by all rows in a redraw, into a comparable
 * EntryRowPresentation value. That value covers the row's texts, background, offline sync marker,
 * timer button and context menu. Rules for stopping, resuming, editing and deleting are all
 * decided here from context flags. The small helpers below decide which row may stop the timer,
 * whether continuing happens at once, and the empty day's headline.
 */
#include "EntryRowPresentation.h"

#include "WebAddress.h"

#include <algorithm>

namespace tallyfern {

namespace {

// Menus read "&" as the mark of a shortcut letter; a title from outside shows it as written.
QString menuText(QString text)
{
    // For example, "R&D" becomes "R&&D", which a menu displays as "R&D" with no shortcut letter.
    return text.replace(QLatin1Char('&'), QLatin1String("&&"));
}

EntryRowPresentation::Background backgroundOf(const TimeEntry& entry, const EntryRowContext& context)
{
    using Background = EntryRowPresentation::Background;
    // Precedence is running, then selected, then hovered. Selection compares the presentation id,
    // while hover compares the record id. Two records sharing a presentation id therefore both
    // look selected, but only the one under the pointer looks hovered.
    if (entry.isRunning())
        return Background::running;
    if (context.selectedEntryID == entry.presentationID())
        return Background::selected;
    if (context.hoveredEntryID == entry.id)
        return Background::hovered;
    return Background::none;
}

std::optional<QString> syncMarkerOf(const TimeEntry& entry, const EntryRowContext& context)
{
    const auto& ids = context.offlineEventEntryIDs;
    // An event's entryId is matched against the presentation id. Because hasOfflineReview covers
    // the whole offline layer, once any review text exists every marked row reads "Needs review".
    if (std::find(ids.begin(), ids.end(), entry.presentationID()) == ids.end())
        return std::nullopt;
    return context.hasOfflineReview ? QStringLiteral("Needs review") : QStringLiteral("Waiting to sync");
}

} // namespace

EntryRowPresentation presentEntryRow(const TimeEntry& entry, const EntryRowContext& context, bool canStartToday)
{
    using MenuAction = EntryRowPresentation::MenuAction;
    using MenuItem = EntryRowPresentation::MenuItem;

    EntryRowPresentation row;
    row.id = entry.id;
    row.presentationID = entry.presentationID();
    row.clientName = entry.clientName;
    row.projectName = entry.projectName;
    row.taskName = entry.taskName.isEmpty() ? QStringLiteral("General work") : entry.taskName;
    if (!entry.note.isEmpty())
        row.note = entry.note;
    row.syncMarker = syncMarkerOf(entry, context);
    row.isRunning = entry.isRunning();
    row.background = backgroundOf(entry, context);

    // Only an address the desktop may open is offered; any other shows its label as plain text.
    const bool offersWorkItem = entry.workItem && isOpenableWebAddress(entry.workItem->url);
    // A work item that cannot be opened still contributes its label, but no menu action.
    if (offersWorkItem)
        row.workItem = entry.workItem;
    else if (entry.workItem)
        row.workItemText = entry.workItem->label();

    // Stopping needs idle actions, no pending start, and this entry being the presented current
    // entry or its server record.
    const bool canStop
        = !context.isActionBusy && !context.isPendingStart && showsCurrentEntry(entry, context.presentedCurrentEntry);
    const bool canResume = !context.isActionBusy && context.canResumeTimer;
    // An entry with a timer id offers "Resume timer"; one without offers "Start timer".
    const QString resumeTitle = entry.timerID ? QStringLiteral("Resume timer") : QStringLiteral("Start timer");

    EntryRowPresentation::TimerButton& button = row.timerButton;
    button.violet = row.isRunning;
    // While this record is being stopped, the spinner replaces the stop or play look. It is
    // matched by record id, so only the record being stopped spins.
    if (context.stoppingEntryID == entry.id)
        button.look = EntryRowPresentation::TimerLook::spinner;
    else
        button.look = row.isRunning ? EntryRowPresentation::TimerLook::stop : EntryRowPresentation::TimerLook::play;
    if (row.isRunning) {
        button.enabled = canStop;
        button.accessibleName = QStringLiteral("Stop timer");
        button.action = EntryRowPresentation::TimerAction::stop;
    } else {
        button.enabled = canResume;
        // The reason is attached whether or not resuming is possible, and may be empty.
        button.toolTip = context.resumeUnavailableReason;
        button.accessibleName = resumeTitle;
        button.action = EntryRowPresentation::TimerAction::continueEntry;
    }

    // Menu order is the work item, then the timer actions (stop, or start today and resume), then
    // edit, then delete. Dividers follow the work item and the timer group.
    if (offersWorkItem) {
        row.menu.push_back(MenuItem { .action = MenuAction::openWorkItem,
            .title = menuText(entry.workItem->openActionTitle()),
            .dividerAfter = true });
    }
    if (row.isRunning) {
        row.menu.push_back(MenuItem { .action = MenuAction::stopTimer,
            .title = QStringLiteral("Stop timer"),
            .enabled = canStop,
            .dividerAfter = true });
    } else {
        row.menu.push_back(MenuItem { .action = MenuAction::startToday,
            .title = QStringLiteral("Start today"),
            .enabled = canStartToday,
            .toolTip = QStringLiteral("Start a new entry today with the same project, task and note") });
        row.menu.push_back(MenuItem {
            .action = MenuAction::resumeTimer, .title = resumeTitle, .enabled = canResume, .dividerAfter = true });
    }
    // The double click and the Edit item share one condition, so they are enabled or disabled
    // together.
    row.opensEditor = entry.isEditable() && context.canEditTime;
    row.menu.push_back(MenuItem { .action = MenuAction::edit,
        .title = QStringLiteral("Edit"),
        .enabled = row.opensEditor,
        .toolTip = context.canEditTime ? QStringLiteral("Edit time") : QStringLiteral("Connect to edit time") });
    // Deleting additionally requires the entry to be stopped.
    row.menu.push_back(MenuItem { .action = MenuAction::remove,
        .title = QStringLiteral("Delete"),
        .enabled = entry.isEditable() && !row.isRunning && context.canEditTime,
        .destructive = true });
    return row;
}

bool showsCurrentEntry(const TimeEntry& entry, const std::optional<TimeEntry>& presentedCurrentEntry)
{
    if (!presentedCurrentEntry)
        return false;
    // A match on record id or materialization lets both the local running entry and the server's
    // copy of it offer a stop.
    return entry.id == presentedCurrentEntry->id || entry.isMaterialization(*presentedCurrentEntry);
}

bool entryContinuesToday(const TimeEntry& entry, const OrganizationCalendar& calendar, Instant now)
{
    // Compares the entry's work date, not its start time, with today in the organisation's
    // calendar.
    return calendar.isSameDay(entry.workDate, now);
}

QString emptyDayHeadline(Instant selectedDate, const OrganizationCalendar& calendar, Instant now)
{
    // A selected date on the same organisation day as now gives "No time logged today"; any other
    // day gives the second text.
    return calendar.isSameDay(selectedDate, now) ? QStringLiteral("No time logged today")
                                                 : QStringLiteral("No time logged on this day");
}

} // namespace tallyfern
