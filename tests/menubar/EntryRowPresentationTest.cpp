#include "EntryRowPresentation.h"
#include "PresenterTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

namespace tallyfern {

inline void PrintTo(const EntryRowPresentation::TimerButton& button, std::ostream* out)
{
    *out << "look " << int(button.look) << (button.violet ? ", violet" : "")
         << (button.enabled ? ", enabled" : ", disabled") << ", tooltip "
         << (button.toolTip ? button.toolTip->toStdString() : "none") << ", name "
         << button.accessibleName.toStdString() << ", action " << int(button.action);
}

inline void PrintTo(const EntryRowPresentation::MenuItem& item, std::ostream* out)
{
    *out << int(item.action) << " \"" << item.title.toStdString() << "\"" << (item.enabled ? "" : " disabled")
         << (item.toolTip ? " tooltip \"" + item.toolTip->toStdString() + "\"" : "")
         << (item.destructive ? " destructive" : "") << (item.dividerAfter ? " divider" : "");
}

} // namespace tallyfern

using namespace tallyfern;

namespace {

using Row = EntryRowPresentation;
using Button = Row::TimerButton;
using Item = Row::MenuItem;
using Action = Row::MenuAction;
using ContextChange = std::function<void(EntryRowContext&)>;

// The timer that runs now: entry "r1" of timer "T1".
const EntryShape kCurrent { .id = "r1", .timerID = "T1", .start = "2025-01-13T08:00:00Z", .running = true };

// A usable, online, idle model presenting the running timer.
EntryRowContext readyContext()
{
    return EntryRowContext {
        .canResumeTimer = true, .canEditTime = true, .presentedCurrentEntry = makeEntry(kCurrent)
    };
}

WorkItem workItemAt(const char* url, WorkItem::Provider provider = WorkItem::Provider::other)
{
    return WorkItem { .provider = provider, .id = "KEY-1", .url = QUrl(QString::fromLatin1(url)) };
}

const QString kStartTodayTip = QStringLiteral("Start a new entry today with the same project, task and note");

Item editItem(bool enabled, bool canEditTime = true)
{
    return Item { .action = Action::edit,
        .title = "Edit",
        .enabled = enabled,
        .toolTip = canEditTime ? QStringLiteral("Edit time") : QStringLiteral("Connect to edit time") };
}

Item deleteItem(bool enabled)
{
    return Item { .action = Action::remove, .title = "Delete", .enabled = enabled, .destructive = true };
}

} // namespace

TEST(EntryRowPresentation, RunningRowInFull)
{
    EntryRowContext context = readyContext();
    context.offlineEventEntryIDs = { "T1" };
    context.showTimerSeconds = true;
    EntryShape shape = kCurrent;
    shape.taskName = "";
    shape.note = "Homepage\nhero";
    shape.workItem = workItemAt("https://tracker.example.com/browse/KEY-1", WorkItem::Provider::jira);

    Row expected;
    expected.id = "r1";
    expected.presentationID = "T1";
    expected.clientName = "Acme";
    expected.projectName = "Website";
    expected.taskName = "General work";
    expected.note = "Homepage\nhero";
    expected.syncMarker = "Waiting to sync";
    expected.workItem = shape.workItem;
    expected.isRunning = true;
    expected.background = Row::Background::running;
    expected.timerButton = Button { .look = Row::TimerLook::stop,
        .violet = true,
        .enabled = true,
        .accessibleName = "Stop timer",
        .action = Row::TimerAction::stop };
    expected.menu = {
        { .action = Action::openWorkItem, .title = "Open in Jira", .dividerAfter = true },
        { .action = Action::stopTimer, .title = "Stop timer", .dividerAfter = true },
        editItem(true),
        deleteItem(false),
    };
    expected.opensEditor = true;
    EXPECT_EQ(presentEntryRow(makeEntry(shape), context, true), expected);
}

TEST(EntryRowPresentation, TimerButtonPerEntryAndModelState)
{
    struct Case {
        std::string name;
        EntryShape entry;
        ContextChange change;
        Button expected;
    };
    const ContextChange ready = [](EntryRowContext&) {};
    const EntryShape stoppedWithTimer { .id = "e1", .timerID = "T2" };
    const EntryShape stoppedWithoutTimer { .id = "e2" };
    const EntryShape imported { .id = "i1", .unresolved = true };
    // The server's record of the running timer, not yet the model's current entry itself.
    const EntryShape serverRecord { .id = "s1", .timerID = "T1", .start = "2025-01-13T08:00:00Z", .running = true };
    // A running row left over from an earlier snapshot: another timer.
    const EntryShape staleRunning { .id = "r0", .timerID = "T0", .start = "2025-01-12T08:00:00Z", .running = true };
    const auto stop = [](bool enabled) {
        return Button { .look = Row::TimerLook::stop,
            .violet = true,
            .enabled = enabled,
            .accessibleName = "Stop timer",
            .action = Row::TimerAction::stop };
    };
    const auto play = [](bool enabled, const char* name, std::optional<QString> toolTip = std::nullopt) {
        return Button { .look = Row::TimerLook::play,
            .enabled = enabled,
            .toolTip = toolTip,
            .accessibleName = QString::fromLatin1(name),
            .action = Row::TimerAction::continueEntry };
    };
    const QString reason = QStringLiteral("Review the saved time first.");

    std::vector<Case> cases {
        { "running current entry", kCurrent, ready, stop(true) },
        { "running while a command runs", kCurrent, [](EntryRowContext& c) { c.isActionBusy = true; }, stop(false) },
        { "running while its start waits for the server", kCurrent, [](EntryRowContext& c) { c.isPendingStart = true; },
            stop(false) },
        { "running, resume unavailable does not matter", kCurrent,
            [&](EntryRowContext& c) {
                c.canResumeTimer = false;
                c.resumeUnavailableReason = reason;
            },
            stop(true) },
        { "the server's record of the running timer", serverRecord, ready, stop(true) },
        { "a stale running row of another timer", staleRunning, ready, stop(false) },
        { "running with no presented entry", kCurrent, [](EntryRowContext& c) { c.presentedCurrentEntry.reset(); },
            stop(false) },
        { "stopped with a timer", stoppedWithTimer, ready, play(true, "Resume timer") },
        { "stopped without a timer", stoppedWithoutTimer, ready, play(true, "Start timer") },
        { "stopped while a command runs", stoppedWithTimer, [](EntryRowContext& c) { c.isActionBusy = true; },
            play(false, "Resume timer") },
        { "stopped while its start is pending elsewhere", stoppedWithTimer,
            [](EntryRowContext& c) { c.isPendingStart = true; }, play(true, "Resume timer") },
        { "stopped, resume unavailable with a reason", stoppedWithTimer,
            [&](EntryRowContext& c) {
                c.canResumeTimer = false;
                c.resumeUnavailableReason = reason;
            },
            play(false, "Resume timer", reason) },
        { "imported without resolved times", imported, ready, play(true, "Start timer") },
    };
    Button spinning = stop(true);
    spinning.look = Row::TimerLook::spinner;
    cases.push_back({ "the stop running for this entry", kCurrent,
        [](EntryRowContext& c) { c.stoppingEntryID = QStringLiteral("r1"); }, spinning });
    cases.push_back({ "the stop running for another entry", kCurrent,
        [](EntryRowContext& c) { c.stoppingEntryID = QStringLiteral("T1"); }, stop(true) });

    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EntryRowContext context = readyContext();
        test.change(context);
        EXPECT_EQ(presentEntryRow(makeEntry(test.entry), context, true).timerButton, test.expected);
    }
}

TEST(EntryRowPresentation, MenuItemsWithTheirStates)
{
    struct Case {
        std::string name;
        EntryShape entry;
        ContextChange change;
        bool canStartToday;
        std::vector<Item> expected;
    };
    const ContextChange ready = [](EntryRowContext&) {};
    const auto resumeItems = [&](bool startToday, const char* title, bool resume) {
        return std::vector<Item> {
            { .action = Action::startToday, .title = "Start today", .enabled = startToday, .toolTip = kStartTodayTip },
            { .action = Action::resumeTimer,
                .title = QString::fromLatin1(title),
                .enabled = resume,
                .dividerAfter = true },
        };
    };
    const auto join = [](std::vector<Item> items, std::initializer_list<Item> more) {
        items.insert(items.end(), more);
        return items;
    };
    const EntryShape stoppedWithTimer { .id = "e1", .timerID = "T2" };
    const EntryShape stoppedWithoutTimer { .id = "e2" };
    const EntryShape imported { .id = "i1", .unresolved = true };
    const EntryShape staleRunning { .id = "r0", .timerID = "T0", .start = "2025-01-12T08:00:00Z", .running = true };
    const Item stopItem { .action = Action::stopTimer, .title = "Stop timer", .dividerAfter = true };
    Item stopDisabled = stopItem;
    stopDisabled.enabled = false;

    const std::vector<Case> cases {
        { "running current entry", kCurrent, ready, true, { stopItem, editItem(true), deleteItem(false) } },
        { "running while a command runs", kCurrent, [](EntryRowContext& c) { c.isActionBusy = true; }, true,
            { stopDisabled, editItem(true), deleteItem(false) } },
        { "running while its start waits", kCurrent, [](EntryRowContext& c) { c.isPendingStart = true; }, true,
            { stopDisabled, editItem(true), deleteItem(false) } },
        { "a stale running row cannot stop the current timer", staleRunning, ready, true,
            { stopDisabled, editItem(true), deleteItem(false) } },
        { "running while time cannot be edited", kCurrent, [](EntryRowContext& c) { c.canEditTime = false; }, true,
            { stopItem, editItem(false, false), deleteItem(false) } },
        { "stopped with a timer", stoppedWithTimer, ready, true,
            join(resumeItems(true, "Resume timer", true), { editItem(true), deleteItem(true) }) },
        { "stopped without a timer", stoppedWithoutTimer, ready, true,
            join(resumeItems(true, "Start timer", true), { editItem(true), deleteItem(true) }) },
        { "stopped, the model refuses to start today", stoppedWithTimer, ready, false,
            join(resumeItems(false, "Resume timer", true), { editItem(true), deleteItem(true) }) },
        { "stopped while a command runs", stoppedWithTimer, [](EntryRowContext& c) { c.isActionBusy = true; }, true,
            join(resumeItems(true, "Resume timer", false), { editItem(true), deleteItem(true) }) },
        { "stopped while resuming is unavailable", stoppedWithTimer,
            [](EntryRowContext& c) { c.canResumeTimer = false; }, true,
            join(resumeItems(true, "Resume timer", false), { editItem(true), deleteItem(true) }) },
        { "stopped while time cannot be edited", stoppedWithTimer, [](EntryRowContext& c) { c.canEditTime = false; },
            true, join(resumeItems(true, "Resume timer", true), { editItem(false, false), deleteItem(false) }) },
        { "imported without resolved times", imported, ready, true,
            join(resumeItems(true, "Start timer", true), { editItem(false), deleteItem(false) }) },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EntryRowContext context = readyContext();
        test.change(context);
        EXPECT_EQ(presentEntryRow(makeEntry(test.entry), context, test.canStartToday).menu, test.expected);
    }
}

TEST(EntryRowPresentation, EditorOpensOnlyForEditableEntriesWhileTimeCanBeEdited)
{
    EntryRowContext context = readyContext();
    EXPECT_TRUE(presentEntryRow(makeEntry({}), context, true).opensEditor);
    EXPECT_TRUE(presentEntryRow(makeEntry(kCurrent), context, true).opensEditor);
    EXPECT_FALSE(presentEntryRow(makeEntry({ .unresolved = true }), context, true).opensEditor);
    context.canEditTime = false;
    EXPECT_FALSE(presentEntryRow(makeEntry({}), context, true).opensEditor);
}

TEST(EntryRowPresentation, OnlyOpenableWorkItemsAreOffered)
{
    struct Case {
        const char* url;
        WorkItem::Provider provider;
        bool offered;
        // The menu's first item when offered.
        const char* openTitle;
    };
    const Case cases[] = {
        { "https://acme.atlassian.net/browse/KEY-1", WorkItem::Provider::jira, true, "Open in Jira" },
        { "https://app.clickup.com/t/KEY-1", WorkItem::Provider::clickup, true, "Open in ClickUp" },
        // The host comes from outside (an address literal may hold "&"): it shows as written instead of
        // marking a shortcut letter.
        { "https://[v1.a&b]/KEY-1", WorkItem::Provider::other, true, "Open in v1.a&&b" },
        { "http://tracker.example.com/KEY-1", WorkItem::Provider::other, false, nullptr },
        { "file:///etc/passwd", WorkItem::Provider::jira, false, nullptr },
        { "javascript:alert(1)", WorkItem::Provider::other, false, nullptr },
        { "https://user:secret@tracker.example.com/KEY-1", WorkItem::Provider::jira, false, nullptr },
        { "https:///KEY-1", WorkItem::Provider::clickup, false, nullptr },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.url);
        const WorkItem item = workItemAt(test.url, test.provider);
        const Row row = presentEntryRow(makeEntry({ .workItem = item }), readyContext(), true);
        if (test.offered) {
            EXPECT_EQ(row.workItem, item);
            EXPECT_EQ(row.workItemText, std::nullopt);
            EXPECT_EQ(row.menu.front(),
                (Item { .action = Action::openWorkItem,
                    .title = QString::fromLatin1(test.openTitle),
                    .dividerAfter = true }));
        } else {
            EXPECT_EQ(row.workItem, std::nullopt);
            EXPECT_EQ(row.workItemText, item.label());
            for (const Item& menuItem : row.menu)
                EXPECT_NE(menuItem.action, Action::openWorkItem);
        }
    }
    const Row plain = presentEntryRow(makeEntry({}), readyContext(), true);
    EXPECT_EQ(plain.workItem, std::nullopt);
    EXPECT_EQ(plain.workItemText, std::nullopt);
}

TEST(EntryRowPresentation, TextsAndSyncMarkers)
{
    struct Case {
        std::string name;
        EntryShape entry;
        std::vector<QString> offlineEventEntryIDs;
        bool hasOfflineReview;
        const char* taskName;
        std::optional<QString> note;
        std::optional<QString> syncMarker;
    };
    const std::vector<Case> cases {
        { "plain stopped entry", { .note = "Homepage" }, {}, false, "Design", "Homepage", std::nullopt },
        { "no task name reads General work", { .taskName = "" }, {}, false, "General work", std::nullopt,
            std::nullopt },
        { "an event of the entry waits to sync", { .id = "e1" }, { "x", "e1" }, false, "Design", std::nullopt,
            "Waiting to sync" },
        { "the same while the offline layer holds review text", { .id = "e1" }, { "e1" }, true, "Design", std::nullopt,
            "Needs review" },
        // Events name the timer: a server record of it carries the marker under its own id.
        { "an event of the entry's timer", { .id = "s1", .timerID = "T1" }, { "T1" }, false, "Design", std::nullopt,
            "Waiting to sync" },
        { "an event under the entry's id while it has a timer", { .id = "s1", .timerID = "T1" }, { "s1" }, false,
            "Design", std::nullopt, std::nullopt },
        { "review text without an event of the entry", { .id = "e1" }, { "e2" }, true, "Design", std::nullopt,
            std::nullopt },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EntryRowContext context = readyContext();
        context.offlineEventEntryIDs = test.offlineEventEntryIDs;
        context.hasOfflineReview = test.hasOfflineReview;
        const Row row = presentEntryRow(makeEntry(test.entry), context, true);
        EXPECT_EQ(row.taskName, QString::fromLatin1(test.taskName));
        EXPECT_EQ(row.note, test.note);
        EXPECT_EQ(row.syncMarker, test.syncMarker);
    }
}

TEST(EntryRowPresentation, BackgroundRunningThenSelectedThenHovered)
{
    struct Case {
        std::string name;
        EntryShape entry;
        std::optional<QString> selected;
        std::optional<QString> hovered;
        Row::Background expected;
    };
    const EntryShape stopped { .id = "e1", .timerID = "T2" };
    const std::vector<Case> cases {
        { "running even when selected and hovered", kCurrent, "T1", "r1", Row::Background::running },
        { "selected by presentation id", stopped, "T2", "e1", Row::Background::selected },
        { "not selected by its own id", stopped, "e1", std::nullopt, Row::Background::none },
        { "hovered by its own id", stopped, "T9", "e1", Row::Background::hovered },
        { "not hovered by its timer id", stopped, std::nullopt, "T2", Row::Background::none },
        { "nothing", stopped, std::nullopt, std::nullopt, Row::Background::none },
    };
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        EntryRowContext context = readyContext();
        context.selectedEntryID = test.selected;
        context.hoveredEntryID = test.hovered;
        EXPECT_EQ(presentEntryRow(makeEntry(test.entry), context, true).background, test.expected);
    }
}

TEST(EntryRowPresentation, ContinuingAndEmptyDayFollowTheOrganisationsDay)
{
    // 23:30 UTC on Monday is already Tuesday in Tokyo and still Monday in Los Angeles.
    const Instant now = instantAt("2025-01-13T23:30:00Z");
    const TimeEntry monday = makeEntry({ .workDate = "2025-01-13T00:00:00Z" });
    EXPECT_TRUE(entryContinuesToday(monday, calendarIn("UTC"), now));
    EXPECT_FALSE(entryContinuesToday(monday, calendarIn("UTC"), instantAt("2025-01-14T00:00:00Z")));
    const TimeEntry tokyoTuesday = makeEntry({ .workDate = "2025-01-13T15:00:00Z" });
    EXPECT_TRUE(entryContinuesToday(tokyoTuesday, calendarIn("Asia/Tokyo"), now));
    EXPECT_FALSE(entryContinuesToday(monday, calendarIn("Asia/Tokyo"), now));

    EXPECT_EQ(emptyDayHeadline(instantAt("2025-01-13T15:00:00Z"), calendarIn("Asia/Tokyo"), now),
        QStringLiteral("No time logged today"));
    EXPECT_EQ(emptyDayHeadline(instantAt("2025-01-12T15:00:00Z"), calendarIn("Asia/Tokyo"), now),
        QStringLiteral("No time logged on this day"));
    EXPECT_EQ(emptyDayHeadline(instantAt("2025-01-13T08:00:00Z"), calendarIn("America/Los_Angeles"), now),
        QStringLiteral("No time logged today"));
    EXPECT_EQ(emptyDayHeadline(instantAt("2025-01-13T08:00:00Z"), calendarIn("Asia/Tokyo"), now),
        QStringLiteral("No time logged on this day"));
}
