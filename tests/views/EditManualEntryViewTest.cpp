/*
 * Tests the EditManualEntryView widget over a fake tracker model, a fake clock and a second ticker
 * driven by that clock. open() builds the editor with callbacks that record "saved <date>" and
 * "closed" in events and collect any opened URLs. publish() changes the model's state and runs the
 * queued calls, so the view has caught up before the next check. A save is checked through the
 * fake model's recorded call names and last arguments. The tests cover seeding, typing, focus
 * changes, busy and refused states, layout and screenshots.
 */
#include "EditManualEntryView.h"

#include "../menubar/PresenterTestSupport.h"
#include "../model/ModelTestSupport.h"
#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "ProcessEvents.h"
#include "ProjectTaskPicker.h"
#include "RunningDurationDisplay.h"
#include "SecondTicker.h"
#include "TallyfernColors.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"
#include "WorkItemLink.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFocusEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextDocumentFragment>

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

const Assignment mobile = acmeAssignment("p2:t2", "Mobile", "Testing");
// The entries of these tests are tracked on "p1:t1", Website · Design.
const Assignment website = acmeAssignment("p1:t1", "Website", "Design");

// A work item on the entry gives the editor's header a link. The tests click that link and expect
// this URL to reach the openUrl callback.
const WorkItem ticket { WorkItem::Provider::jira, QStringLiteral("WEB-42"),
    QUrl(QStringLiteral("https://tracker.example/browse/WEB-42")), QStringLiteral("Fix the sign-up form") };

// The editor over a fake model on the UTC calendar that lists both assignments, at 10:00:00 on
// Monday 2025-01-13.
class EditManualEntryViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        clock.setNow(instantAt("2025-01-13T10:00:00Z"));
        TrackerState state;
        state.organizationTimeSettings = OrganizationTimeSettings(QStringLiteral("UTC"), 1);
        state.assignments = { mobile, website };
        // A note of the model's own, so a test can show that editing the entry's note leaves it
        // untouched.
        state.note = QStringLiteral("The model's own note");
        model.setState(state);
    }

    void TearDown() override
    {
        // The view goes before the queued calls are flushed, so nothing it queued can reach a view
        // that was already destroyed.
        view.reset();
        // A stopped tick loop ends on a later turn, inside a sleep on the clock.
        finishQueuedCalls();
    }

    // Each call replaces the previous editor. Without onClose, the close button has to close the
    // editor's own window. onSaved records the work date as its UTC calendar day, for example
    // "saved 2025-01-13".
    void open(const TimeEntry& entry, bool withOnClose = true)
    {
        EditManualEntryView::Callbacks callbacks;
        callbacks.onSaved = [this](Instant workDate) {
            events.append(QStringLiteral("saved ") + workDate.toDateTimeUtc().date().toString(Qt::ISODate));
        };
        if (withOnClose)
            callbacks.onClose = [this] { events.append(QStringLiteral("closed")); };
        callbacks.openUrl = [this](const QUrl& url) { opened.push_back(url); };
        view = std::make_unique<EditManualEntryView>(model, ticker, entry, std::move(callbacks));
        view->show();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        // The view learns of the change through queued calls. Flushing them right away means the
        // following assertions see the updated view.
        model.changeState(change);
        finishQueuedCalls();
    }

    // The keyboard focus enters the field and leaves it again.
    static void passThrough(QWidget* field)
    {
        // Sending the focus events straight to the field triggers its leave handling, such as
        // rewriting "1.5" as "1:30". It needs no active window and no real focus change.
        QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(field, &in);
        QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(field, &out);
    }

    // Save is the footer's action button; its title and enabled state follow the presentation.
    QPushButton* save() const { return view->footer()->actionButton(); }
    QString durationText() const { return view->durationField()->text(); }

    // The members are declared in this order so that the ticker is built after the clock it sleeps
    // on. The view, declared after the model and the ticker, is destroyed before either of them.
    FakeClock clock;
    FakeTrackerModel model;
    SecondTicker ticker { clock };
    std::unique_ptr<EditManualEntryView> view;
    QStringList events;
    std::vector<QUrl> opened;
};

TEST_F(EditManualEntryViewTest, AnUntouchedDurationSendsTheRecordedSecondsAndATypedOneItsOwn)
{
    struct Case {
        const char* name;
        qint64 recorded;
        bool showSeconds;
        const char* seeded;
        const char* typed; // none: left as seeded
        std::optional<qint64> sent;
    };
    // "1:30:00" typed over the seeded "1:30:30" differs from the seed, so it sends exactly 5400. A
    // 30-second entry is seeded as "0:00:30" even with seconds hidden, so the field never shows
    // zero for a real duration.
    const Case cases[] = {
        { "part-minute, seconds hidden", 5430, false, "1:30", nullptr, 5430 },
        { "part-minute, seconds shown", 5430, true, "1:30:30", nullptr, 5430 },
        { "another minute typed", 5430, false, "1:30", "1:31", 5460 },
        { "the same text typed again", 5430, false, "1:30", "1:30", 5430 },
        { "whole minutes typed over seconds shown", 5430, true, "1:30:30", "1:30:00", 5400 },
        { "whole minutes", 5400, false, "1:30", nullptr, 5400 },
        // Seeded "0:00" this read as no duration while Save sent the 30 recorded seconds.
        { "half a minute, seconds hidden", 30, false, "0:00:30", nullptr, 30 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The seconds preference is published before open(), because the seed reads it when the
        // editor is built.
        publish([&](TrackerState& state) { state.preferences.showTimerSeconds = c.showSeconds; });
        open(makeEntry({ .seconds = c.recorded }));
        EXPECT_EQ(durationText(), QLatin1String(c.seeded));
        if (c.typed)
            view->durationField()->setText(QLatin1String(c.typed));
        // Passing through the field without typing changes nothing.
        passThrough(view->durationField());
        EXPECT_EQ(durationText(), c.typed ? QLatin1String(c.typed) : QLatin1String(c.seeded));
        EXPECT_FALSE(view->warning()->isVisible());
        EXPECT_TRUE(view->reading()->isVisible());
        ASSERT_TRUE(save()->isEnabled());
        save()->click();
        EXPECT_EQ(model.lastDurationSeconds, c.sent);
        EXPECT_EQ(events.takeFirst(), QStringLiteral("saved 2025-01-13"));
        EXPECT_EQ(events.takeFirst(), QStringLiteral("closed"));
        // Each row opens a fresh editor. The recorded calls are cleared, and events are consumed
        // by takeFirst, so no row sees what the previous one left behind.
        model.calls.clear();
    }
}

TEST_F(EditManualEntryViewTest, AZeroDurationWarnsAtOnceAndSavesNothingUntilAPositiveOneIsTyped)
{
    open(makeEntry({ .seconds = 0 }));
    EXPECT_EQ(durationText(), QStringLiteral("0:00"));
    EXPECT_TRUE(view->warning()->isVisible());
    EXPECT_FALSE(view->reading()->isVisible());
    EXPECT_FALSE(save()->isEnabled());
    save()->click();
    EXPECT_TRUE(model.calls.isEmpty());

    // "1.5" is read as hours. Leaving the field rewrites it as "1:30", the reading below shows "1h
    // 30 mins", and the save sends 1.5 × 3600 = 5400 seconds.
    view->durationField()->setText(QStringLiteral("1.5"));
    passThrough(view->durationField());
    EXPECT_EQ(durationText(), QStringLiteral("1:30"));
    EXPECT_EQ(view->reading()->text(), QStringLiteral("1h 30 mins"));
    EXPECT_FALSE(view->warning()->isVisible());
    save()->click();
    EXPECT_EQ(model.lastDurationSeconds, 5400);
}

TEST_F(EditManualEntryViewTest, ARunningEntryCountsUpOnTheClockAndSavesWithoutADuration)
{
    publish([](TrackerState& state) { state.preferences.showTimerSeconds = true; });
    // From 08:29:58 to the clock's 10:00:00 is 1h30m02s, which is the "1:30:02" expected below.
    open(makeEntry({ .start = "2025-01-13T08:29:58Z", .running = true, .note = "Standup" }));
    EXPECT_FALSE(view->durationField()->isVisible());
    EXPECT_FALSE(view->reading()->isVisible());
    EXPECT_FALSE(view->warning()->isVisible());
    RunningDurationDisplay* display = view->runningDisplay();
    ASSERT_TRUE(display->isVisible());
    EXPECT_EQ(display->accessibleName(), QStringLiteral("Running duration"));
    EXPECT_EQ(display->toolTip(), QStringLiteral("Stop the timer before changing its duration"));
    EXPECT_EQ(display->text(), QStringLiteral("1:30:02"));

    for (const char* next : { "1:30:03", "1:30:04" }) {
        // The ticker has to be asleep on the fake clock before the clock moves. Otherwise the
        // advance of one second could pass before the sleep starts, and the display would never
        // step.
        ASSERT_TRUE(processEventsUntil([this] { return clock.pendingSleepCount() == 1; }));
        clock.advance(1s);
        EXPECT_TRUE(processEventsUntil([&] { return display->text() == QLatin1String(next); })) << next;
    }
    // Turning seconds off reformats the running display at once, with no tick needed: 1:30:04 now
    // reads "1:30".
    publish([](TrackerState& state) { state.preferences.showTimerSeconds = false; });
    EXPECT_EQ(display->text(), QStringLiteral("1:30"));

    EXPECT_TRUE(save()->isEnabled());
    save()->click();
    // Saving a running entry makes exactly one call, with no duration, and keeps the note as
    // recorded.
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("updateManualEntry") });
    EXPECT_EQ(model.lastDurationSeconds, std::nullopt);
    EXPECT_EQ(model.lastEditNote, QStringLiteral("Standup"));

    // Hidden, it no longer asks for ticks.
    view->hide();
    EXPECT_TRUE(processEventsUntil([this] { return !ticker.isRunning() && clock.pendingSleepCount() == 0; }));
}

TEST_F(EditManualEntryViewTest, WhenTimeEditsAreRefusedSaveShowsTheModelsReasonAndStaysOpen)
{
    FakeTrackerModel::Readiness refused;
    refused.canEditTime = false;
    model.setReadiness(refused);
    publish([](TrackerState& state) { state.lastError = QStringLiteral("An older error"); });
    // The command is held open and will answer false. That lets the test publish the model's
    // refusal while the save is still pending, and then finish the save.
    model.holdCommands = true;
    model.commandAnswer = false;
    open(makeEntry({ .seconds = 600 }));
    for (QWidget* input : std::initializer_list<QWidget*> { view->picker(), view->noteField(), view->durationField(),
             view->billableBox(), view->footer()->datePicker() })
        EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    // Every input is disabled, but Save stays enabled, so that clicking it can bring back the
    // model's reason.
    EXPECT_TRUE(save()->isEnabled());

    save()->click();
    // The earlier error goes as the save starts; the refusal takes its place.
    EXPECT_EQ(model.state().lastError, std::nullopt);
    finishQueuedCalls();
    EXPECT_FALSE(view->errorLabel()->isVisible());
    const QString refusal = QStringLiteral("Connect and sync saved time before editing time.");
    // The refusal arrives as the model's last error while the command is held. Once the command is
    // released with a false answer, neither onSaved nor onClose fires: the editor stays open and
    // shows the error as plain text.
    publish([&](TrackerState& state) { state.lastError = refusal; });
    model.releaseCommands();
    finishQueuedCalls();

    EXPECT_TRUE(events.isEmpty());
    EXPECT_TRUE(view->errorLabel()->isVisible());
    EXPECT_EQ(view->errorLabel()->text(), refusal);
    EXPECT_EQ(view->errorLabel()->textFormat(), Qt::PlainText);
    EXPECT_TRUE(save()->isEnabled());
}

TEST_F(EditManualEntryViewTest, AnAssignmentNoLongerListedIsOfferedFirstAndSaved)
{
    publish([](TrackerState& state) { state.assignments = { mobile }; });
    const TimeEntry entry = makeEntry({ .seconds = 600 });
    open(entry);
    EXPECT_EQ(view->picker()->selectionID(), QStringLiteral("p1:t1"));
    ASSERT_EQ(view->picker()->assignments().size(), 2u);
    EXPECT_EQ(view->picker()->assignments()[0], entry.assignment());
    EXPECT_TRUE(save()->isEnabled());
    save()->click();
    EXPECT_EQ(model.lastAssignment, entry.assignment());

    // A pick of the user's own goes into the edit.
    open(entry);
    // The signal is emitted as if the user had picked Mobile in the picker. The save must then
    // send that pick instead of the entry's own assignment.
    emit view->picker()->selectionChanged(mobile.id);
    save()->click();
    EXPECT_EQ(model.lastAssignment, mobile);
}

TEST_F(EditManualEntryViewTest, WhileAnyCommandRunsSaveWaitsAndOnlyCloseWorks)
{
    open(makeEntry({ .seconds = 600 }));
    publish([](TrackerState& state) { state.isActionBusy = true; });
    EXPECT_EQ(save()->text(), QStringLiteral("Saving\u2026"));
    EXPECT_FALSE(save()->isEnabled());
    for (QWidget* input : std::initializer_list<QWidget*> { view->picker(), view->noteField(), view->durationField(),
             view->billableBox(), view->footer()->datePicker() })
        EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    // While the model is busy, close is the only action left, and it sends no command.
    FormCloseButton* close = view->header()->closeButton();
    EXPECT_TRUE(close->isEnabled());
    close->click();
    EXPECT_EQ(events, QStringList { QStringLiteral("closed") });
    EXPECT_TRUE(model.calls.isEmpty());

    publish([](TrackerState& state) { state.isActionBusy = false; });
    EXPECT_EQ(save()->text(), QStringLiteral("Save changes"));
    EXPECT_TRUE(save()->isEnabled());
}

TEST_F(EditManualEntryViewTest, ASaveSendsTheEditorsOwnValuesAndReportsTheNewDayBeforeClosing)
{
    open(makeEntry({ .id = "e7", .seconds = 600, .note = "Draft" }));
    EXPECT_EQ(view->noteField()->toPlainText(), QStringLiteral("Draft"));
    EXPECT_EQ(view->footer()->datePicker()->date(), QDate(2025, 1, 13));
    view->noteField()->setPlainText(QStringLiteral("Final"));
    // A single click on the box toggles the editor's flag. The save below sends true while the
    // model's own flag stays as it was.
    view->billableBox()->click();
    view->footer()->datePicker()->setDate(QDate(2025, 1, 10));
    // The note and the flag are the editor's: the model's next start is untouched.
    EXPECT_EQ(model.state().note, QStringLiteral("The model's own note"));
    EXPECT_TRUE(model.state().isBillable);

    save()->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("updateManualEntry") });
    EXPECT_EQ(model.lastText, QStringLiteral("e7"));
    EXPECT_EQ(model.lastAssignment, website);
    EXPECT_EQ(model.lastDurationSeconds, 600);
    EXPECT_EQ(model.lastEditNote, QStringLiteral("Final"));
    EXPECT_EQ(model.lastFlag, true);
    // The picked 2025-01-10 goes out as midnight UTC, because the organisation's calendar here is
    // UTC.
    EXPECT_EQ(model.lastWorkDate, instantAt("2025-01-10T00:00:00Z"));
    // onSaved gets the new work day before onClose runs.
    EXPECT_EQ(events, (QStringList { QStringLiteral("saved 2025-01-10"), QStringLiteral("closed") }));
}

// The note field reads no-break spaces and line and paragraph separators back as spaces and
// newlines; a note the user did not touch must reach the server exactly as it was recorded.
TEST_F(EditManualEntryViewTest, ANoteTheUserLeftAloneIsSentAsRecorded)
{
    // A no-break space, a line separator and a paragraph separator, all of which the field reads
    // back as ordinary spaces and newlines.
    const QString recorded = QStringLiteral("Call\u00A0with Ada\u2028agenda\u2029minutes\nnext steps");
    TimeEntry entry = makeEntry({ .seconds = 600 });
    entry.note = recorded;

    // A duration-only edit, and a note typed back to what it showed.
    open(entry);
    view->durationField()->setText(QStringLiteral("0:20"));
    save()->click();
    EXPECT_EQ(model.lastDurationSeconds, 1200);
    EXPECT_EQ(model.lastEditNote, recorded);

    open(entry);
    const QString shown = view->noteField()->toPlainText();
    view->noteField()->setPlainText(QStringLiteral("Something else"));
    // The note is typed away and then typed back to exactly what the field showed. It still counts
    // as untouched, so the recorded characters are sent.
    view->noteField()->setPlainText(shown);
    save()->click();
    EXPECT_EQ(model.lastEditNote, recorded);

    // A note the user changed is sent as the field holds it.
    open(entry);
    view->noteField()->moveCursor(QTextCursor::End);
    // Once the note has really changed, the field's text is sent, separators included, in the form
    // the field gives them.
    view->noteField()->insertPlainText(QStringLiteral(", done"));
    save()->click();
    EXPECT_EQ(model.lastEditNote, shown + QStringLiteral(", done"));
}

TEST_F(EditManualEntryViewTest, AHostThatClosesTheEditorOnTheSaveItselfIsNotAskedAgain)
{
    EditManualEntryView::Callbacks callbacks;
    // The host destroys the editor from inside onSaved. The test passes only if the editor then
    // makes no further callbacks and touches nothing after being destroyed.
    callbacks.onSaved = [this](Instant) { view.reset(); };
    callbacks.onClose = [this] { events.append(QStringLiteral("closed")); };
    view = std::make_unique<EditManualEntryView>(model, ticker, makeEntry({}), std::move(callbacks));
    view->show();
    view->footer()->actionButton()->click();
    EXPECT_EQ(view, nullptr);
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(EditManualEntryViewTest, WithoutACloseActionItClosesItsWindow)
{
    // The last argument leaves onClose unset, so the close button falls back to hiding the
    // editor's own top-level window.
    open(makeEntry({ .workItem = ticket }), false);
    ASSERT_TRUE(view->isWindow());
    view->header()->closeButton()->click();
    EXPECT_FALSE(view->isVisible());
    EXPECT_TRUE(model.calls.isEmpty());
}

TEST_F(EditManualEntryViewTest, TheHeaderLinksTheEntrysWorkItem)
{
    open(makeEntry({ .workItem = ticket }));
    EXPECT_EQ(view->header()->titleLabel()->text(), QStringLiteral("Edit time entry"));
    auto* link = qobject_cast<WorkItemLink*>(view->header()->accessory());
    ASSERT_NE(link, nullptr);
    EXPECT_TRUE(link->isVisible());
    link->findChild<QAbstractButton*>()->click();
    EXPECT_EQ(opened, std::vector<QUrl> { ticket.url });

    open(makeEntry({}));
    // An entry without a work item has no header accessory at all, not even a hidden one.
    EXPECT_EQ(view->header()->accessory(), nullptr);
}

// Closing takes the focus from a field that still holds a typed duration; the rewrite that follows
// must not reach an editor that is coming down.
TEST_F(EditManualEntryViewTest, GoingAwayWhileATypedDurationHasTheFocusIsClean)
{
    // The same check runs once with the editor as a window of its own and once as a child of
    // another widget. In each case it is destroyed while the focused field still holds text that
    // has not been rewritten.
    for (const bool inAWindowOfItsOwn : { true, false }) {
        SCOPED_TRACE(inAWindowOfItsOwn);
        QWidget review;
        open(makeEntry({ .seconds = 600 }));
        if (!inAWindowOfItsOwn) {
            view->setParent(&review);
            review.show();
            view->show();
        }
        // Activating the window lets setFocus take effect, so destroying the editor really takes
        // the focus from a field that still holds "1.5".
        QApplication::setActiveWindow(view->window());
        view->durationField()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), view->durationField());
        view->durationField()->setText(QStringLiteral("1.5"));
        view.reset();
        EXPECT_TRUE(model.calls.isEmpty());
        EXPECT_TRUE(events.isEmpty());
    }
}

TEST_F(EditManualEntryViewTest, TheDateIsTheWorkDaysOwnWhateverTheComputersZone)
{
    // The entry counts for Tuesday in the organisation's zone, wherever this computer is.
    for (const char* zone : { "Pacific/Kiritimati", "Pacific/Pago_Pago" }) {
        // These zones sit far either side of UTC. The start of Tuesday in Kiritimati (UTC+14)
        // falls on Monday 10:00 UTC, and in Pago Pago (UTC−11) it falls on Tuesday 11:00 UTC. The
        // picker must still show the 14th, and the save must send back the same instant.
        SCOPED_TRACE(zone);
        const OrganizationTimeSettings settings(QString::fromLatin1(zone), 1);
        publish([&](TrackerState& state) { state.organizationTimeSettings = settings; });
        const Instant tuesday = *settings.calendar().startOfDay(QDate(2025, 1, 14));
        TimeEntry entry = makeEntry({ .seconds = 600 });
        entry.workDate = tuesday;
        open(entry);
        EXPECT_EQ(view->footer()->datePicker()->date(), QDate(2025, 1, 14));
        save()->click();
        EXPECT_EQ(model.lastWorkDate, tuesday);
    }
}

TEST_F(EditManualEntryViewTest, ItIsExactlyAsWideAsDesignedAndGrowsWithAnErrorWithinBounds)
{
    open(makeEntry({ .seconds = 600 }));
    const QSize plain = view->sizeHint();
    EXPECT_EQ(plain.width(), EditManualEntryView::formWidth);
    EXPECT_EQ(view->width(), EditManualEntryView::formWidth);
    publish([](TrackerState& state) {
        state.lastError = QStringLiteral("The server answered 422: the entry could not be changed because its "
                                         "project was archived by an administrator while you were editing it.");
    });
    const QSize errored = view->sizeHint();
    EXPECT_EQ(errored.width(), EditManualEntryView::formWidth);
    // A long error may make the form taller but never wider. It must add more than two lines of
    // height and stay under 560 pixels.
    EXPECT_GT(errored.height(), plain.height() + 2 * view->errorLabel()->fontMetrics().lineSpacing());
    EXPECT_LT(errored.height(), 560);
    EXPECT_TRUE(view->errorLabel()->toolTip().isEmpty());

    // A proxy's whole error page as the server's message: the panel keeps its size, the rest of the
    // text is in the tooltip.
    QString page = QStringLiteral("<html><body>502 Bad Gateway");
    for (int line = 0; line < 60; ++line)
        page += QStringLiteral(" The upstream server did not answer in time (line %1).").arg(line);
    publish([&](TrackerState& state) { state.lastError = page; });
    // The page is cut short, ending in "…", and adds fewer than four lines of height. The tooltip
    // holds the whole text with its markup escaped, so turning the tooltip back into plain text
    // gives the page exactly.
    EXPECT_LT(view->sizeHint().height(), errored.height() + 4 * view->errorLabel()->fontMetrics().lineSpacing());
    EXPECT_TRUE(view->errorLabel()->text().startsWith(QStringLiteral("<html><body>502 Bad Gateway")));
    EXPECT_TRUE(view->errorLabel()->text().endsWith(QStringLiteral("\u2026")));
    EXPECT_EQ(QTextDocumentFragment::fromHtml(view->errorLabel()->toolTip()).toPlainText(), page);
    EXPECT_TRUE(save()->isVisible());
}

// Screenshots for people to look at, under screenshots/ in the build folder.
TEST_F(EditManualEntryViewTest, Screenshots)
{
    // TALLYFERN_BUILD_DIR must be defined at compile time as a string literal so it can join the
    // path here.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        EntryShape entry;
        const char* error;
    };
    const Shot shots[] = {
        { "editor-stopped", { .seconds = 5430, .note = "Sprint review with the design team", .workItem = ticket },
            nullptr },
        { "editor-running", { .start = "2025-01-13T08:29:58Z", .running = true, .note = "Standup" }, nullptr },
        { "editor-error", { .seconds = 0 },
            "The server answered 422: the entry could not be changed because its project was archived by an "
            "administrator while you were editing it." },
        { "editor-long-error", { .seconds = 600 },
            "<html><head><title>502 Bad Gateway</title></head><body><h1>Bad Gateway</h1><p>The proxy server "
            "received an invalid response from an upstream server. The proxy server could not handle the request. "
            "Reason: Error reading from remote server. Additionally, a 502 Bad Gateway error was encountered while "
            "trying to use an ErrorDocument to handle the request.</p><hr><address>Apache Server at "
            "time.fernbrook.example Port 443</address></body></html>" },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // The appearance is fixed to light, and keepLightAndDark renders the form in both light
        // and dark, so the screenshots do not depend on the desktop's theme.
        FixedAppearance appearance(Appearance::light);
        publish([&](TrackerState& state) {
            state.lastError = shot.error ? std::optional<QString>(QString::fromLatin1(shot.error)) : std::nullopt;
        });
        open(makeEntry(shot.entry));
        finishQueuedCalls();
        view->resize(view->sizeHint());
        const auto [light, dark, kept] = keepLightAndDark(*view, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);
        EXPECT_EQ(light.width(), EditManualEntryView::formWidth);
        // The pixel at (2, 2) lies inside the panel's background, so each image has to match that
        // appearance's panel colour.
        EXPECT_EQ(QColor(light.pixel(2, 2)).rgb(), tallyfernPanelColors().light.rgb());
        EXPECT_EQ(QColor(dark.pixel(2, 2)).rgb(), tallyfernPanelColors().dark.rgb());
        view.reset();
    }
}

} // namespace
