/*
 * Tests the entry list area: it is built over a test view context that wraps a fake tracker model
 * and a fake clock, and all dates use the UTC calendar. The fixture connects the context's
 * onRender to the area's render. So publishing a state to the model and then rendering the context
 * redraws the list straight away, within the same call. The helpers build entries, send synthetic
 * mouse and hover events, and flatten context menus into comparable lines. The tests check row
 * order and widget reuse, selection and hover, the seconds tick, the stop spinner, menus, links,
 * elided text and scrolling, and they save a screenshot.
 */
#include "EntryListArea.h"

#include "ElidedTextLabel.h"
#include "EmptyDayView.h"
#include "EntryRowView.h"
#include "MenuTestSupport.h"
#include "ProcessEvents.h"
#include "StatusTestSupport.h"
#include "TallyfernColors.h"
#include "TestMenuBarViewContext.h"
#include "WorkItemLink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QTextDocument>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <stdexcept>

using namespace tallyfern;

namespace {

// Function-local static, so every test shares one settings object, built on the first call.
const OrganizationTimeSettings& utc()
{
    static const OrganizationTimeSettings settings(QStringLiteral("UTC"), 1);
    return settings;
}

// An entry on the UTC day of `start`; running when `seconds` is none.
TimeEntry::Fields fieldsOf(const char* id, const char* start, std::optional<qint64> seconds = std::nullopt)
{
    // The work date is the UTC start of the start's day: "2024-03-04T08:00:00Z" gives
    // 2024-03-04T00:00:00Z, which the list matches against the selected day.
    const Instant startedAt = instantAt(start);
    TimeEntry::Fields fields { .id = QString::fromLatin1(id),
        .projectID = "p1",
        .projectName = "Website",
        .clientName = "Fernbrook",
        .taskID = "t1",
        .taskName = "Design",
        .startedAt = startedAt,
        .durationSeconds = seconds.value_or(0),
        .workDate = utc().calendar().startOfDay(startedAt) };
    // Only a stopped entry gets an end: with 600 seconds, 08:00 ends at 08:10. A running entry
    // keeps no end and a zero duration.
    if (seconds)
        fields.endedAt = startedAt.addSeconds(*seconds);
    return fields;
}

TimeEntry entryOf(const char* id, const char* start, std::optional<qint64> seconds = std::nullopt)
{
    return TimeEntry(fieldsOf(id, start, seconds));
}

// Every item has the same provider and id "KEY-7", so tests differ only in the URL, which decides
// whether the link may be opened.
WorkItem jiraItem(const char* url)
{
    return WorkItem { .provider = WorkItem::Provider::jira, .id = "KEY-7", .url = QUrl(QString::fromLatin1(url)) };
}

// Starts from a default-constructed Readiness and applies one change, so a test turns off a single
// ability while all the others keep their defaults.
FakeTrackerModel::Readiness readiness(const std::function<void(FakeTrackerModel::Readiness&)>& change)
{
    FakeTrackerModel::Readiness made;
    change(made);
    return made;
}

// Presses at the widget's centre, with the same button given as the held buttons. sendEvent
// delivers synchronously, so the effects can be checked as soon as this returns.
void sendMouse(QWidget* target, QEvent::Type type, Qt::MouseButton button = Qt::LeftButton)
{
    const QPointF local(target->width() / 2.0, target->height() / 2.0);
    QMouseEvent event(type, local, target->mapToGlobal(local), button, button, Qt::NoModifier);
    QApplication::sendEvent(target, &event);
}

// Enter arrives at local point (1, 1). Leave carries no position, so a late Leave can be sent to
// any row.
void sendHover(QWidget* target, bool enter)
{
    if (enter) {
        QEnterEvent event(QPointF(1, 1), QPointF(1, 1), target->mapToGlobal(QPointF(1, 1)));
        QApplication::sendEvent(target, &event);
    } else {
        QEvent event(QEvent::Leave);
        QApplication::sendEvent(target, &event);
    }
}

// One non-separator action of a menu, reduced to what the tests compare. PrintTo lets gtest print
// a mismatching line readably, marking disabled items and trailing dividers.
struct MenuLine {
    QString title;
    bool enabled = true;
    // Only an explicit tooltip; Qt otherwise reports the title.
    QString toolTip;
    bool dividerAfter = false;
    friend bool operator==(const MenuLine&, const MenuLine&) = default;
    friend void PrintTo(const MenuLine& line, std::ostream* out)
    {
        *out << line.title.toStdString() << (line.enabled ? "" : " (disabled)") << " [" << line.toolTip.toStdString()
             << "]" << (line.dividerAfter ? " ---" : "");
    }
};

// Separators do not become lines: each one marks the line before it. A separator ahead of any
// action is dropped, because there is no line to mark yet.
std::vector<MenuLine> linesOf(QMenu* menu)
{
    std::vector<MenuLine> lines;
    for (QAction* action : menu->actions()) {
        if (action->isSeparator()) {
            if (!lines.empty())
                lines.back().dividerAfter = true;
            continue;
        }
        QString text = action->text();
        // Turns the doubled ampersand back into one, so expected titles are written as they
        // appear, e.g. "Fernbrook & Daughters".
        text.replace(QStringLiteral("&&"), QStringLiteral("&"));
        // The tooltip is reduced from HTML to plain text and kept only when it differs from the
        // title. So "Edit" with "Edit time" keeps its tooltip, and an action without one compares
        // as empty.
        const QString toolTip = QTextDocumentFragment::fromHtml(action->toolTip()).toPlainText();
        lines.push_back({ text, action->isEnabled(), toolTip == text ? QString() : toolTip, false });
    }
    return lines;
}

// Each test gets a fresh clock, model, context and area. Member order places clock and model
// first, so both outlive the context and area built over them.
class EntryListAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Pins "now" to 10:00 on 2024-03-04. That day is "today", and an entry running since 09:00
        // shows one hour.
        clock.setNow(instantAt("2024-03-04T10:00:00Z"));
        TrackerState state;
        state.organizationTimeSettings = utc();
        // The model holds UTC settings before the context and area first read it.
        model.setState(state);
        context = std::make_unique<TestMenuBarViewContext>(model, clock);
        area = std::make_unique<EntryListArea>(*context);
        // Connected only after the area exists. From here on, every context render redraws the
        // area.
        context->onRender = [this] { area->render(); };
        // Shown at a fixed width so eliding and layout are the same from run to run.
        area->resize(432, 500);
        area->show();
    }

    void TearDown() override
    {
        // The area was built over *context, so it is destroyed first. The context is reset while
        // the clock still lives, for the loop that finishes below.
        area.reset();
        context.reset();
        // A stopped tick loop ends on a later turn, inside a sleep on the clock: let it end while
        // the clock is still there. The start of a loop and the end of its sleep are each one
        // posted call.
        for (int turn = 0; turn < 2; ++turn)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::MetaCall);
    }

    // Publishes a state on the UTC calendar and lets the list take it in.
    void publish(TrackerState state)
    {
        // Overrides whatever settings the caller set, so each published state stays on the UTC
        // calendar.
        state.organizationTimeSettings = utc();
        model.setState(std::move(state));
        context->render();
    }

    void publishEntries(std::optional<TimeEntry> current, std::vector<TimeEntry> week)
    {
        TrackerState state;
        state.currentEntry = std::move(current);
        state.weekEntries = std::move(week);
        publish(std::move(state));
    }

    void selectDay(const char* instant)
    {
        // Selects the UTC day holding the instant: "2024-03-01T08:00:00Z" selects
        // 2024-03-01T00:00:00Z.
        context->updateViewState(
            [&](MenuBarViewState& state) { state.selectedDate = utc().calendar().startOfDay(instantAt(instant)); });
    }

    // Lets the layouts place what the last render changed.
    void layOut() { QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest); }

    EntryRowView* row(const QString& presentationID) const
    {
        // Null when the id has no row or its widget is not an entry row.
        return qobject_cast<EntryRowView*>(area->rowWidget(presentationID));
    }

    FakeClock clock;
    FakeTrackerModel model;
    std::unique_ptr<TestMenuBarViewContext> context;
    std::unique_ptr<EntryListArea> area;
};

TEST_F(EntryListAreaTest, ShowsNothingWhileTheTrackerCannotBeUsedEvenWithEntriesCached)
{
    // Entries are in the model, but with the tracker unusable the area shows neither rows, the
    // empty-day view nor the scroll area.
    model.setReadiness(readiness([](auto& r) { r.canUseTracker = false; }));
    publishEntries(std::nullopt, { entryOf("e-a", "2024-03-04T08:00:00Z", 600) });

    EXPECT_EQ(area->content(), EntryListArea::Content::blank);
    EXPECT_EQ(area->rowWidget(QStringLiteral("e-a")), nullptr);
    EXPECT_FALSE(area->emptyDay()->isVisible());
    EXPECT_FALSE(area->scrollArea()->isVisible());

    // Restoring default readiness and rendering, with no new publish, is enough to bring the
    // cached rows back.
    model.setReadiness({});
    context->render();
    EXPECT_EQ(area->content(), EntryListArea::Content::entries);
    EXPECT_NE(area->rowWidget(QStringLiteral("e-a")), nullptr);
}

TEST_F(EntryListAreaTest, AnEmptyDaySaysWhetherItIsTodayAndOpensTheComposer)
{
    struct Case {
        const char* day;
        const char* headline;
    };
    // The first case is the clock's own day, the second the day before, so only the headline's
    // wording differs.
    for (const Case& c : { Case { "2024-03-04T00:00:00Z", "No time logged today" },
             Case { "2024-03-03T00:00:00Z", "No time logged on this day" } }) {
        SCOPED_TRACE(c.day);
        // An entry two days back keeps the week non-empty while the selected day has nothing on
        // it.
        publishEntries(std::nullopt, { entryOf("e-other", "2024-03-02T08:00:00Z", 600) });
        selectDay(c.day);
        ASSERT_EQ(area->content(), EntryListArea::Content::emptyDay);
        EXPECT_EQ(area->emptyDay()->headline(), QString::fromLatin1(c.headline));
        EXPECT_TRUE(area->emptyDay()->isVisible());
    }
    // Checked after the loop, on the empty day left by the last case.
    EXPECT_EQ(area->emptyDay()->findChild<QLabel*>(QStringLiteral("caption"))->text(), "Start a timer now.");

    area->emptyDay()->startButton()->click();
    // The start button only asks the context for the composer; it calls nothing on the model.
    EXPECT_EQ(context->requests, QStringList { "composer" });
}

TEST_F(EntryListAreaTest, RowsFollowTheDayOrderAndKeepTheirWidgetSelectionAndHoverWhenTheServerRecordArrives)
{
    TimeEntry::Fields running = fieldsOf("local-1", "2024-03-04T09:00:00Z");
    running.timerID = "t-1";
    // The running entry comes first, then the stopped ones newest first: e-a at 08:00 above e-b at
    // 07:00.
    publishEntries(TimeEntry(running),
        { entryOf("e-b", "2024-03-04T07:00:00Z", 600), entryOf("e-a", "2024-03-04T08:00:00Z", 600) });
    // The running row's presentation id is its timer id "t-1", not the entry id "local-1".
    ASSERT_EQ(area->rowOrder(), (QStringList { "t-1", "e-a", "e-b" }));

    EntryRowView* runningRow = row("t-1");
    const QPointer<EntryRowView> rowA = row("e-a");
    const QPointer<EntryRowView> rowB = row("e-b");
    sendMouse(runningRow->contentArea(), QEvent::MouseButtonPress);
    sendHover(runningRow->contentArea(), true);
    ASSERT_EQ(context->state.selectedEntryID, "t-1");
    // Selection holds the presentation id, while hover holds the entry id.
    ASSERT_EQ(context->state.hoveredEntryID.value(), "local-1");

    // The server's record of the same timer replaces the running entry; a new entry comes, one goes.
    TimeEntry::Fields record = running;
    record.id = "srv-1";
    // A new record carries the same timer id, so the row "t-1" stays. e-c at 08:30 sorts above
    // e-a, and e-b leaves.
    publishEntries(TimeEntry(record),
        { entryOf("e-c", "2024-03-04T08:30:00Z", 600), entryOf("e-a", "2024-03-04T08:00:00Z", 600) });
    EXPECT_EQ(area->rowOrder(), (QStringList { "t-1", "e-c", "e-a" }));
    EXPECT_EQ(row("t-1"), runningRow);
    EXPECT_EQ(row("e-a"), rowA.data());
    EXPECT_EQ(context->state.selectedEntryID, "t-1");
    EXPECT_EQ(runningRow->presentation().background, EntryRowPresentation::Background::running);
    // The hover moves to the new entry id only after posted events run, so the test waits for it.
    ASSERT_TRUE(processEventsUntil([&] { return context->state.hoveredEntryID.is("srv-1"); }));

    // The rows stand in the layout in the same order; the row that went is deleted.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The QPointer to the row that left turns null only once the deferred deletions have been
    // delivered.
    EXPECT_TRUE(rowB.isNull());
    layOut();
    // Row order in the layout is checked by position, after pending layout requests are processed.
    EXPECT_LT(row("t-1")->y(), row("e-c")->y());
    EXPECT_LT(row("e-c")->y(), row("e-a")->y());
}

TEST_F(EntryListAreaTest, AHoverLeftLateByTheRowThePointerCameFromStaysOnTheRowItEntered)
{
    publishEntries(
        std::nullopt, { entryOf("e-a", "2024-03-04T08:00:00Z", 600), entryOf("e-b", "2024-03-04T07:00:00Z", 600) });
    // A Leave from the row the pointer left arrives after the Enter on the new row. It must not
    // clear the newer hover.
    sendHover(row("e-a")->contentArea(), true);
    sendHover(row("e-b")->contentArea(), true);
    sendHover(row("e-a")->contentArea(), false);

    EXPECT_TRUE(context->state.hoveredEntryID.is("e-b"));
    EXPECT_EQ(row("e-b")->presentation().background, EntryRowPresentation::Background::hovered);
    EXPECT_EQ(row("e-a")->presentation().background, EntryRowPresentation::Background::none);
}

TEST_F(EntryListAreaTest, AClickSelectsAndFocusesAndADoubleClickOpensTheEditorOnlyForEditableTime)
{
    struct Case {
        const char* name;
        bool unresolved;
        bool canEditTime;
        bool opensEditor;
    };
    // The editor opens only for an entry that has no unresolved timestamps while time editing is
    // allowed. The first click behaves the same in every case.
    for (const Case& c : { Case { "editable", false, true, true }, Case { "unresolved times", true, true, false },
             Case { "time not editable now", false, false, false } }) {
        SCOPED_TRACE(c.name);
        // Requests and selection are cleared so each case starts from nothing, since state carries
        // over between iterations.
        context->requests.clear();
        context->state.selectedEntryID.reset();
        model.setReadiness(readiness([&](auto& r) { r.canEditTime = c.canEditTime; }));
        TimeEntry::Fields fields = fieldsOf("e-a", "2024-03-04T08:00:00Z", 600);
        fields.hasUnresolvedSourceTimestamps = c.unresolved;
        publishEntries(std::nullopt, { TimeEntry(fields) });
        QWidget* content = row("e-a")->contentArea();

        sendMouse(content, QEvent::MouseButtonPress);
        EXPECT_EQ(context->state.selectedEntryID, "e-a");
        // A left press selects the row and asks for focus, which gives the row the selected
        // background.
        EXPECT_EQ(context->requests, QStringList { "focus" });
        EXPECT_EQ(row("e-a")->presentation().background, EntryRowPresentation::Background::selected);

        sendMouse(content, QEvent::MouseButtonDblClick);
        EXPECT_EQ(context->requests.contains("editor"), c.opensEditor);
        if (c.opensEditor) {
            EXPECT_EQ(context->requestedEntry->id, "e-a");
        }

        // A right click neither selects nor opens anything by itself.
        context->state.selectedEntryID.reset();
        // Selection was reset first, so this press would show if a right click selected anything.
        sendMouse(content, QEvent::MouseButtonPress, Qt::RightButton);
        EXPECT_FALSE(context->state.selectedEntryID);
    }
}

TEST_F(EntryListAreaTest, ARunningRowCountsUpEachSecondAndAStoppedOneStays)
{
    TrackerState state;
    // Seconds are shown so that a one-second step changes the text: the running entry reads
    // 1:00:00 at 10:00, and the 600-second entry reads 0:10:00.
    state.preferences.showTimerSeconds = true;
    state.currentEntry = entryOf("e-run", "2024-03-04T09:00:00Z");
    state.weekEntries = { entryOf("e-old", "2024-03-04T08:00:00Z", 600) };
    publish(state);
    ASSERT_EQ(row("e-run")->durationText(), "1:00:00");
    ASSERT_EQ(row("e-old")->durationText(), "0:10:00");

    // The clock is advanced only once the tick loop sleeps on it, so that the sleep sees the added
    // second.
    ASSERT_TRUE(processEventsUntil([&] { return clock.pendingSleepCount() > 0; }));
    clock.advance(std::chrono::seconds(1));
    ASSERT_TRUE(processEventsUntil([&] { return row("e-run")->durationText() == "1:00:01"; }));
    EXPECT_EQ(row("e-old")->durationText(), "0:10:00");

    // Hidden, or without a running row, nothing wants the tick.
    area->hide();
    // The ticker runs only while the area is visible and a running row exists. Showing the area
    // again restarts it.
    EXPECT_FALSE(context->ticker().isRunning());
    area->show();
    EXPECT_TRUE(context->ticker().isRunning());
    state.currentEntry.reset();
    publish(state);
    EXPECT_FALSE(context->ticker().isRunning());
}

TEST_F(EntryListAreaTest, StoppingShowsTheSpinnerOnlyOnItsRowUntilTheStopEndsWhateverTheOutcome)
{
    struct Case {
        const char* name;
        bool throws;
    };
    for (const Case& c : { Case { "stop ends", false }, Case { "stop throws", true } }) {
        SCOPED_TRACE(c.name);
        model.calls.clear();
        // holdCommands keeps stopTimer pending until releaseCommands, so the in-between state can
        // be checked. commandFailure decides whether the call throws.
        model.holdCommands = true;
        model.commandFailure
            = c.throws ? std::make_exception_ptr(std::runtime_error("stop failed")) : std::exception_ptr();
        publishEntries(entryOf("e-run", "2024-03-04T09:00:00Z"), { entryOf("e-old", "2024-03-04T08:00:00Z", 600) });
        ASSERT_FALSE(row("e-run")->showsSpinner());

        row("e-run")->timerButton()->click();
        EXPECT_EQ(model.calls, QStringList { "stopTimer" });
        // The stopping id names the entry, and only that row shows the spinner.
        EXPECT_EQ(context->state.stoppingEntryID, "e-run");
        EXPECT_TRUE(row("e-run")->showsSpinner());
        EXPECT_FALSE(row("e-old")->showsSpinner());

        model.releaseCommands();
        // Whether the stop ends or throws, the stopping id clears and the spinner goes.
        ASSERT_TRUE(processEventsUntil([&] { return !context->state.stoppingEntryID; }));
        EXPECT_FALSE(row("e-run")->showsSpinner());
        // The button is still "Stop timer" because the fake model does not change the state, so
        // the entry still runs.
        EXPECT_EQ(row("e-run")->timerButton()->accessibleName(), "Stop timer");
    }
}

TEST_F(EntryListAreaTest, PlayResumesAnEntryOfTodayAndAsksWhichDayForAnEarlierOne)
{
    struct Case {
        const char* start;
        const char* expectedCall;
        const char* expectedRequest;
    };
    // Today's entry resumes directly through the model. An entry on 2024-03-01 instead sends a
    // "startChoice" request carrying the entry, and the model is never called.
    for (const Case& c : { Case { "2024-03-04T08:00:00Z", "resumeTimer", nullptr },
             Case { "2024-03-01T08:00:00Z", nullptr, "startChoice" } }) {
        SCOPED_TRACE(c.start);
        model.calls.clear();
        model.lastEntry.reset();
        context->requests.clear();
        // The day is selected before publishing, so the earlier entry has a row to click.
        selectDay(c.start);
        publishEntries(std::nullopt, { entryOf("e-old", c.start, 600) });

        row("e-old")->timerButton()->click();
        EXPECT_EQ(model.calls, c.expectedCall ? QStringList { c.expectedCall } : QStringList());
        EXPECT_EQ(context->requests, c.expectedRequest ? QStringList { c.expectedRequest } : QStringList());
        // The entry is read from where each path leaves it: the model for a resume, the context
        // for a request.
        const std::optional<TimeEntry>& given = c.expectedCall ? model.lastEntry : context->requestedEntry;
        ASSERT_TRUE(given);
        EXPECT_EQ(given->id, "e-old");

        // The menu's item resumes the entry of any day without asking.
        actionTitled(row("e-old")->buildContextMenu(), "Start timer")->trigger();
        EXPECT_EQ(model.calls.last(), "resumeTimer");
        EXPECT_EQ(model.lastEntry->id, "e-old");
    }
}

TEST_F(EntryListAreaTest, ADisabledResumeSaysWhyInATooltipThatShowsTheTextAsWritten)
{
    // The ampersand makes the reason a test of escaping: it must come back unchanged from the
    // rich-text tooltip.
    const QString reason = QStringLiteral("Finish the review & sync first");
    model.setReadiness(readiness([&](auto& r) {
        r.canResumeTimer = false;
        r.resumeUnavailableReason = reason;
    }));
    publishEntries(std::nullopt, { entryOf("e-old", "2024-03-04T08:00:00Z", 600) });

    QAbstractButton* play = row("e-old")->timerButton();
    // The button stays disabled and keeps its name. The reason for the block appears only in the
    // tooltip.
    EXPECT_FALSE(play->isEnabled());
    EXPECT_EQ(play->accessibleName(), "Start timer");
    EXPECT_TRUE(Qt::mightBeRichText(play->toolTip()));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(play->toolTip()).toPlainText(), reason);
}

TEST_F(EntryListAreaTest, TheContextMenuOffersWhatTheEntryAllows)
{
    TimeEntry::Fields running = fieldsOf("e-run", "2024-03-04T09:00:00Z");
    running.workItem = jiraItem("https://fernbrook.atlassian.example/browse/KEY-7");
    publishEntries(TimeEntry(running), { entryOf("e-old", "2024-03-04T08:00:00Z", 600) });

    // A running entry with a work item offers "Open in Jira" and "Stop timer", with a divider
    // after each, and its Delete is disabled. A stopped entry offers "Start today" and "Start
    // timer", with Delete enabled.
    const std::vector<MenuLine> runningMenu { { "Open in Jira", true, {}, true }, { "Stop timer", true, {}, true },
        { "Edit", true, "Edit time", false }, { "Delete", false, {}, false } };
    EXPECT_EQ(linesOf(row("e-run")->buildContextMenu()), runningMenu);
    const std::vector<MenuLine> stoppedMenu {
        { "Start today", true, "Start a new entry today with the same project, task and note", false },
        { "Start timer", true, {}, true }, { "Edit", true, "Edit time", false }, { "Delete", true, {}, false }
    };
    EXPECT_EQ(linesOf(row("e-old")->buildContextMenu()), stoppedMenu);

    // The items act on the row's entry; the resume item resumes directly.
    QMenu* menu = row("e-run")->buildContextMenu();
    // Each action of one built menu is triggered in turn. Opening the item records its URL on the
    // context, and stopping calls the model.
    actionTitled(menu, "Open in Jira")->trigger();
    ASSERT_EQ(context->openedUrls.size(), 1u);
    EXPECT_EQ(context->openedUrls.front(), running.workItem->url);
    actionTitled(menu, "Stop timer")->trigger();
    menu = row("e-old")->buildContextMenu();
    actionTitled(menu, "Start timer")->trigger();
    // The stop and the resume reach the model in that order, and the resume needs no day choice.
    EXPECT_EQ(model.calls, (QStringList { "stopTimer", "resumeTimer" }));
    EXPECT_EQ(model.lastEntry->id, "e-old");
    actionTitled(menu, "Edit")->trigger();
    actionTitled(menu, "Delete")->trigger();
    EXPECT_EQ(context->requests, (QStringList { "editor", "deletion" }));
    EXPECT_EQ(context->requestedEntry->id, "e-old");

    // Without time editing, both Edit and Delete turn disabled, and Edit's tooltip changes. The
    // two start items stay enabled.
    model.setReadiness(readiness([](auto& r) { r.canEditTime = false; }));
    context->render();
    const std::vector<MenuLine> offlineMenu {
        { "Start today", true, "Start a new entry today with the same project, task and note", false },
        { "Start timer", true, {}, true }, { "Edit", false, "Connect to edit time", false },
        { "Delete", false, {}, false }
    };
    EXPECT_EQ(linesOf(row("e-old")->buildContextMenu()), offlineMenu);
}

TEST_F(EntryListAreaTest, OnlyAWorkItemThatMayBeOpenedShowsALink)
{
    struct Case {
        const char* url;
        bool link;
    };
    // Only https without user info shows the link: plain http and a URL with a user name both fall
    // back to text.
    for (const Case& c : { Case { "https://fernbrook.atlassian.example/browse/KEY-7", true },
             Case { "http://fernbrook.atlassian.example/browse/KEY-7", false },
             Case { "https://someone@fernbrook.atlassian.example/browse/KEY-7", false } }) {
        SCOPED_TRACE(c.url);
        TimeEntry::Fields fields = fieldsOf("e-old", "2024-03-04T08:00:00Z", 600);
        fields.workItem = jiraItem(c.url);
        publishEntries(std::nullopt, { TimeEntry(fields) });
        EntryRowView* shown = row("e-old");

        EXPECT_EQ(shown->workItemLink()->isVisible(), c.link);
        // The popover keeps the keyboard focus: the link never takes it.
        for (QAbstractButton* button : shown->workItemLink()->findChildren<QAbstractButton*>())
            EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
        auto* text = shown->findChild<ElidedTextLabel*>(QStringLiteral("workItemText"));
        // The link and the plain work-item label take turns: exactly one of them is visible.
        EXPECT_EQ(text->isVisible(), !c.link);
        if (!c.link) {
            EXPECT_EQ(text->text(), "Jira KEY-7");
        }
        // The menu item follows the same rule as the link.
        EXPECT_EQ(actionTitled(shown->buildContextMenu(), "Open in Jira") != nullptr, c.link);
    }
}

TEST_F(EntryListAreaTest, StartTodayThatSucceedsShowsTheDayOfTheEntryThatRuns)
{
    for (const bool started : { true, false }) {
        SCOPED_TRACE(started ? "started" : "refused");
        const Instant earlierDay = instantAt("2024-03-01T00:00:00Z");
        selectDay("2024-03-01T00:00:00Z");
        // The fake model changes nothing itself: the entry that runs afterwards is there already.
        publishEntries(entryOf("e-new", "2024-03-04T09:59:00Z"), { entryOf("e-old", "2024-03-01T08:00:00Z", 600) });
        model.commandAnswer = started;

        actionTitled(row("e-old")->buildContextMenu(), "Start today")->trigger();
        EXPECT_EQ(model.lastEntry->id, "e-old");
        // "Start today" passes the clock's current time as the work date.
        EXPECT_EQ(model.lastWorkDate, clock.now());
        // The selection moves to 2024-03-04 only when the model accepts. After a refusal it stays
        // on 2024-03-01.
        EXPECT_EQ(context->state.selectedDate, started ? instantAt("2024-03-04T00:00:00Z") : earlierDay);
    }
}

TEST_F(EntryListAreaTest, TheTextLinesShowOnlyWhatIsSetAndLongOnesStayWithinTheirLinesAndTheRow)
{
    TimeEntry::Fields fields = fieldsOf("e-a", "2024-03-04T08:00:00Z", 600);
    // Two hundred characters wrap to two lines at most, the last ending in U+2026.
    fields.projectName = QString(200, QLatin1Char('W'));
    // The note shows two lines: the second is cut off with an ellipsis, and the third never
    // appears.
    fields.note = "First line of the note\nSecond line\nThird line that is not shown";
    // An empty task name displays as "General work".
    fields.taskName = "";
    TrackerState state;
    state.weekEntries = { TimeEntry(fields), entryOf("e-b", "2024-03-04T07:00:00Z", 600) };
    // The offline event points at e-b, so only e-b's row shows the sync line.
    state.offlineEvents
        = { OfflineEvent { .id = "EV-1", .kind = "stop", .at = instantAt("2024-03-04T07:10:00Z"), .entryId = "e-b" } };
    publish(state);
    // Waits until the layout has given the row a width, since eliding depends on it.
    ASSERT_TRUE(processEventsUntil([&] { return row("e-a")->width() > 0; }));

    EntryRowView* shown = row("e-a");
    auto* project = shown->findChild<ElidedTextLabel*>(QStringLiteral("project"));
    auto* note = shown->findChild<ElidedTextLabel*>(QStringLiteral("note"));
    EXPECT_EQ(project->displayedLines().size(), 2);
    EXPECT_TRUE(project->isElided());
    EXPECT_TRUE(project->displayedLines().back().endsWith(QChar(0x2026)));
    EXPECT_EQ(note->displayedLines(), (QStringList { "First line of the note", "Second line\u2026" }));
    EXPECT_EQ(shown->findChild<ElidedTextLabel*>(QStringLiteral("task"))->text(), "General work");
    // The long text must not widen the row beyond the viewport, so no horizontal scrolling
    // appears.
    EXPECT_LE(shown->width(), area->scrollArea()->viewport()->width());
    EXPECT_EQ(area->scrollArea()->horizontalScrollBar()->maximum(), 0);
    // e-b has no note, so its note label is hidden rather than left empty.
    EXPECT_FALSE(row("e-b")->findChild<ElidedTextLabel*>(QStringLiteral("note"))->isVisible());

    // Only the entry with a saved offline event carries the sync line.
    auto* marker = row("e-b")->findChild<QLabel*>(QStringLiteral("syncMarker"));
    EXPECT_TRUE(marker->isVisible());
    EXPECT_EQ(marker->text(), "Waiting to sync");
    EXPECT_FALSE(shown->findChild<QLabel*>(QStringLiteral("syncMarker"))->isVisible());
}

TEST_F(EntryListAreaTest, ANewSelectionBelowTheVisiblePartScrollsItsRowToTheMiddle)
{
    // At 300 pixels high, twelve rows overflow, so the list must scroll.
    area->setFixedSize(432, 300);
    std::vector<TimeEntry> entries;
    std::vector<QByteArray> ids;
    for (int hour = 0; hour < 12; ++hour)
        ids.push_back(QByteArray("e-") + QByteArray::number(hour));
    // Entries start at 00:00 through 11:00 and are listed newest first: e-11 on top, e-0 at the
    // bottom, e-3 fourth from the bottom.
    for (int hour = 0; hour < 12; ++hour) {
        const QByteArray start = QStringLiteral("2024-03-04T%1:00:00Z").arg(hour, 2, 10, QLatin1Char('0')).toLatin1();
        entries.push_back(entryOf(ids[hour].constData(), start.constData(), 600));
    }
    publishEntries(std::nullopt, entries);
    QScrollBar* bar = area->scrollArea()->verticalScrollBar();
    ASSERT_TRUE(processEventsUntil([&] { return bar->maximum() > 0; }));
    ASSERT_EQ(bar->value(), 0);

    // The fourth row from the bottom: below the visible part, and far enough from the end to centre.
    context->updateViewState([](MenuBarViewState& state) { state.selectedEntryID = "e-3"; });
    QWidget* target = area->rowWidget("e-3");
    const auto centred = [&] {
        // The row's centre in viewport coordinates, which is its content y minus the scroll
        // offset, must equal half the viewport height.
        const int middle = target->geometry().center().y() - bar->value();
        return middle == area->scrollArea()->viewport()->height() / 2;
    };
    ASSERT_TRUE(processEventsUntil(centred));

    const int value = bar->value();
    // Clearing the selection leaves the scroll where it is. After 20 ms the value is unchanged.
    context->updateViewState([](MenuBarViewState& state) { state.selectedEntryID.reset(); });
    processEventsFor(std::chrono::milliseconds(20));
    EXPECT_EQ(bar->value(), value);
}

TEST_F(EntryListAreaTest, Screenshot)
{
    area->setFixedSize(432, 520);
    TrackerState state;
    // Combines the states a row can show: a running entry with a long project, a noted entry with
    // a link and an empty task, one waiting to sync, and a plain one.
    TimeEntry::Fields running = fieldsOf("e-run", "2024-03-04T09:12:00Z");
    running.clientName = "Fernbrook & Daughters";
    running.projectName = "Website relaunch for the spring catalogue with a long name";
    state.currentEntry = TimeEntry(running);
    TimeEntry::Fields noted = fieldsOf("e-note", "2024-03-04T08:00:00Z", 2700);
    noted.taskName = "";
    noted.note = "Went through the review comments with the design team and wrote down what the next round changes.";
    noted.workItem = jiraItem("https://fernbrook.atlassian.example/browse/KEY-7");
    TimeEntry::Fields synced = fieldsOf("e-sync", "2024-03-04T07:00:00Z", 1800);
    synced.clientName = "Internal";
    synced.projectName = "Support";
    synced.taskName = "Customer calls";
    TimeEntry::Fields plain = fieldsOf("e-plain", "2024-03-04T06:00:00Z", 3600);
    plain.projectName = "Bookkeeping";
    plain.taskName = "Invoices";
    state.weekEntries = { TimeEntry(noted), TimeEntry(synced), TimeEntry(plain) };
    state.offlineEvents = { OfflineEvent {
        .id = "EV-1", .kind = "stop", .at = instantAt("2024-03-04T07:30:00Z"), .entryId = "e-sync" } };
    publish(state);
    // The noted row is selected and the plain row hovered, so the image shows both backgrounds.
    context->updateViewState([](MenuBarViewState& view) {
        view.selectedEntryID = "e-note";
        view.hoveredEntryID.enter("e-plain");
    });
    // Gives the layout and the tick time to settle before the grab.
    processEventsFor(std::chrono::milliseconds(250));

    QPalette palette = area->palette();
    // The canvas colour fills the background so the image shows the area as it sits in the
    // popover.
    palette.setColor(QPalette::Window, tallyfernCanvas());
    area->setPalette(palette);
    area->setAutoFillBackground(true);
    // TALLYFERN_BUILD_DIR is joined to the literal at compile time. mkpath creates the folder if
    // it is missing.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    folder.mkpath(QStringLiteral("."));
    EXPECT_TRUE(area->grab().save(folder.filePath(QStringLiteral("entry-list.png"))));
}

} // namespace
