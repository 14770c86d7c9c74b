/*
 * Drives QuickTimeEntryView, the composer form, over a FakeTrackerModel. The fixture seeds the
 * model's state, opens the view at a given instant, records each completed work date and each
 * close, and drains queued calls after every published change so the view has redrawn. The tests
 * type durations, pick assignments and dates, and click the footer action, then check what the
 * model was asked to do and what the form shows while busy or after a failure. They also check how
 * the note and billable flag stay in step with the model and how the date follows the organisation
 * calendar. A last test saves light and dark screenshots.
 */
#include "QuickTimeEntryView.h"

#include "../model/ModelTestSupport.h"
#include "DesktopAppearance.h"
#include "DurationReading.h"
#include "DurationTextField.h"
#include "DurationWarning.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "FormCloseButton.h"
#include "FormFooter.h"
#include "FormHeader.h"
#include "ProcessEvents.h"
#include "ProjectTaskPicker.h"
#include "TallyfernColors.h"
#include "VioletCheckBox.h"
#include "WorkDatePicker.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionFrame>

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

const Assignment website = acmeAssignment("p1:t1", "Website", "Design");
const Assignment mobile = acmeAssignment("p2:t2", "Mobile", "Testing");
const Assignment archived = acmeAssignment("p9:t9", "Archived", "Support");

// The UTC zone, so each calendar day below starts at the matching Z midnight.
OrganizationTimeSettings utc()
{
    return OrganizationTimeSettings(QStringLiteral("UTC"), 1);
}

// An organisation zone in which `instant` falls on another day than on this computer's own clock.
std::optional<OrganizationTimeSettings> zoneOnAnotherDay(Instant instant)
{
    // The day the instant falls on by this computer's local zone.
    const QDate machineDay = instant.toDateTimeUtc().toLocalTime().date();
    // Kiritimati is UTC+14 and Pago Pago UTC−11, so for 11:30Z on 5 March they give 6 March and 5
    // March. Because the two days differ, at least one of them differs from any machine's day, and
    // the first such zone is returned.
    for (const char* zone : { "Pacific/Kiritimati", "Pacific/Pago_Pago" }) {
        const OrganizationTimeSettings settings(QString::fromLatin1(zone), 1);
        if (settings.calendar().date(instant) != machineDay)
            return settings;
    }
    return std::nullopt;
}

void pressReturn(QWidget* target)
{
    // The press and release go straight to the target with sendEvent, so they are handled
    // synchronously whether or not the target has the focus.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(target, &release);
}

// The composer over a fake model on the UTC calendar, listing two assignments, opened for
// Tuesday 2024-03-05 in the afternoon.
class QuickTimeEntryViewTest : public ::testing::Test {
protected:
    // Every test starts from this state: the UTC calendar, website then mobile, an empty note and
    // billable on. Tests change it with publish before or after open.
    void SetUp() override
    {
        TrackerState state;
        state.organizationTimeSettings = utc();
        state.assignments = { website, mobile };
        state.note = QStringLiteral("");
        state.isBillable = true;
        model.setState(state);
    }

    void TearDown() override
    {
        // The view goes first, so any calls still queued run after the composer is gone.
        view.reset();
        finishQueuedCalls();
    }

    // The default instant is 15:20 UTC on Tuesday 5 March; the tests expect the view to start on
    // that day's 00:00Z.
    void open(Instant initialWorkDate = instantAt("2024-03-05T15:20:00Z"))
    {
        view = std::make_unique<QuickTimeEntryView>(
            model, initialWorkDate, [this](Instant workDate) { completed.push_back(workDate); }, [this] { ++closes; });
        view->show();
    }

    // Publishes a change of the model and lets the composer redraw.
    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        // Runs the queued work, so the composer has redrawn by the time publish returns.
        finishQueuedCalls();
    }

    // Sets the text directly, without key events and without needing the focus.
    void type(const QString& duration) { view->durationField()->setText(duration); }
    QPushButton* action() const { return view->footer()->actionButton(); }
    QString title() const { return view->header()->titleLabel()->text(); }
    WorkDatePicker* datePicker() const { return view->footer()->datePicker(); }

    FakeTrackerModel model;
    std::unique_ptr<QuickTimeEntryView> view;
    std::vector<Instant> completed;
    int closes = 0;
};

TEST_F(QuickTimeEntryViewTest, OpensOnTheModelsSelectionOfferedFirstWhenNoLongerListedAndOnTheDaysStart)
{
    // Published before open so the composer reads the selection when it is built; archived is not
    // among the listed assignments.
    publish([](TrackerState& state) { state.selectedAssignment = archived; });
    open();
    EXPECT_EQ(view->assignmentID(), archived.id);
    EXPECT_EQ(view->picker()->selectionID(), archived.id);
    EXPECT_EQ(view->picker()->assignments(), (std::vector<Assignment> { archived, website, mobile }));
    // The work date is the start of the chosen day in the organisation calendar, here UTC
    // midnight.
    EXPECT_EQ(view->workDate(), instantAt("2024-03-05T00:00:00Z"));
    EXPECT_EQ(datePicker()->date(), QDate(2024, 3, 5));
    EXPECT_EQ(title(), QStringLiteral("Start timer"));
    EXPECT_EQ(action()->text(), QStringLiteral("Start timer"));
    EXPECT_TRUE(action()->isEnabled());
    EXPECT_EQ(datePicker()->toolTip(), QStringLiteral("Date to assign this timer"));

    // A timer start reaches the model as startTimer and also moves the model's selection to the
    // chosen assignment.
    action()->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("startTimer") });
    EXPECT_EQ(model.state().selectedAssignment, archived);
}

TEST_F(QuickTimeEntryViewTest, WithoutAnyAssignmentNothingIsChosenAndNothingStarts)
{
    publish([](TrackerState& state) { state.assignments.clear(); });
    open();
    EXPECT_EQ(view->assignmentID(), QString());
    EXPECT_TRUE(view->picker()->assignments().empty());
    EXPECT_FALSE(action()->isEnabled());
    // Clicking a disabled button does nothing, so no command reaches the model.
    action()->click();
    EXPECT_TRUE(model.calls.isEmpty());
}

TEST_F(QuickTimeEntryViewTest, ATypedDurationAddsThatTimeOnTheChosenAssignmentAndDay)
{
    open();
    type(QStringLiteral("1.5"));
    EXPECT_EQ(title(), QStringLiteral("Add time"));
    EXPECT_EQ(action()->text(), QStringLiteral("Save"));
    EXPECT_TRUE(view->reading()->isVisible());
    EXPECT_EQ(view->reading()->text(), QStringLiteral("1h 30 mins"));
    EXPECT_EQ(datePicker()->toolTip(), QStringLiteral("Date for this time entry"));

    // Another assignment and an earlier day.
    emit view->picker()->selectionChanged(mobile.id);
    datePicker()->setDate(QDate(2024, 3, 1));
    action()->click();

    // A typed duration still reaches the model as startTimer, carrying 1.5 h as 5400 seconds and
    // the start of 1 March as its work date. The completion callback gets the same date.
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("startTimer") });
    EXPECT_EQ(model.state().selectedAssignment, mobile);
    EXPECT_EQ(model.lastDurationSeconds, 5400);
    EXPECT_EQ(model.lastWorkDate, instantAt("2024-03-01T00:00:00Z"));
    EXPECT_EQ(completed, std::vector<Instant> { instantAt("2024-03-01T00:00:00Z") });
}

TEST_F(QuickTimeEntryViewTest, BlanksAreNoDurationAndStartARunningTimer)
{
    open();
    type(QStringLiteral("   "));
    EXPECT_EQ(title(), QStringLiteral("Start timer"));
    EXPECT_FALSE(view->warning()->isVisible());
    action()->click();
    EXPECT_EQ(model.calls, QStringList { QStringLiteral("startTimer") });
    // With no duration sent, the model is asked for a running timer on the opening day.
    EXPECT_EQ(model.lastDurationSeconds, std::nullopt);
    EXPECT_EQ(model.lastWorkDate, instantAt("2024-03-05T00:00:00Z"));
    EXPECT_EQ(model.state().selectedAssignment, website);
    EXPECT_EQ(completed, std::vector<Instant> { instantAt("2024-03-05T00:00:00Z") });
}

TEST_F(QuickTimeEntryViewTest, AnUnreadableDurationWarnsAndSendsNothingUntilCleared)
{
    open();
    // Each of these warns and disables the action, and the clicks check that nothing is sent while
    // the warning shows.
    for (const char* typed : { "soon", "0", "0:00" }) {
        SCOPED_TRACE(typed);
        type(QString::fromLatin1(typed));
        EXPECT_TRUE(view->warning()->isVisible());
        EXPECT_EQ(view->warning()->textLabel()->text(), QStringLiteral("Enter a duration such as 1.5, 1:30 or 90m."));
        EXPECT_FALSE(view->reading()->isVisible());
        EXPECT_FALSE(action()->isEnabled());
        action()->click();
    }
    EXPECT_TRUE(model.calls.isEmpty());

    // A duration waits for time edits to be allowed; a timer start does not.
    FakeTrackerModel::Readiness refused;
    // With time edits refused, "45m" is readable, so the warning goes but Save stays off. An empty
    // field turns the action back into an enabled timer start.
    refused.canEditTime = false;
    model.setReadiness(refused);
    type(QStringLiteral("45m"));
    finishQueuedCalls();
    EXPECT_FALSE(view->warning()->isVisible());
    EXPECT_FALSE(action()->isEnabled());
    type(QString());
    EXPECT_TRUE(action()->isEnabled());
}

TEST_F(QuickTimeEntryViewTest, AFailedStartKeepsEverythingTyped)
{
    // The fake answers commands with failure, so the form must stay open with everything that was
    // typed.
    model.commandAnswer = false;
    open();
    view->noteField()->insertPlainText(QStringLiteral("Call with Ada"));
    type(QStringLiteral("1.5"));
    emit view->picker()->selectionChanged(mobile.id);
    action()->click();
    // Lets the command's failed answer arrive before the checks.
    finishQueuedCalls();

    EXPECT_EQ(model.calls, QStringList { QStringLiteral("startTimer") });
    EXPECT_TRUE(completed.empty());
    EXPECT_EQ(closes, 0);
    EXPECT_EQ(view->durationField()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(view->noteField()->toPlainText(), QStringLiteral("Call with Ada"));
    EXPECT_EQ(view->assignmentID(), mobile.id);
    EXPECT_TRUE(action()->isEnabled());
}

TEST_F(QuickTimeEntryViewTest, WhileACommandRunsOnlyTheCloseButtonTakesInput)
{
    // Held commands keep the start unanswered, so the busy state can be published while it runs.
    model.holdCommands = true;
    open();
    action()->click();
    publish([](TrackerState& state) { state.isActionBusy = true; });

    EXPECT_EQ(action()->text(), QStringLiteral("Starting\u2026"));
    EXPECT_FALSE(action()->isEnabled());
    for (QWidget* input : std::initializer_list<QWidget*> {
             view->picker(), view->noteField(), view->durationField(), view->billableBox(), datePicker() })
        EXPECT_FALSE(input->isEnabled()) << input->metaObject()->className();
    // Even with the inputs disabled, setting the text re-renders the action as a duration save.
    type(QStringLiteral("2"));
    EXPECT_EQ(action()->text(), QStringLiteral("Saving\u2026"));

    FormCloseButton* close = view->header()->closeButton();
    EXPECT_TRUE(close->isEnabled());
    EXPECT_EQ(close->accessibleName(), QStringLiteral("Close"));
    // The close button alone stays enabled while busy, and clicking it closes at once.
    close->click();
    EXPECT_EQ(closes, 1);

    // The composer goes; the start it made ends later without it.
    view.reset();
    model.releaseCommands();
    finishQueuedCalls();
    EXPECT_TRUE(completed.empty());
}

TEST_F(QuickTimeEntryViewTest, TheNoteAndTheBillableFlagAreTheModelsOwn)
{
    publish([](TrackerState& state) { state.note = QStringLiteral("Earlier note"); });
    open();
    // A note typed in an earlier composer is still there; the duration starts empty.
    EXPECT_EQ(view->noteField()->toPlainText(), QStringLiteral("Earlier note"));
    EXPECT_EQ(view->durationField()->text(), QString());
    EXPECT_TRUE(view->billableBox()->isChecked());

    QTextCursor cursor = view->noteField()->textCursor();
    // Position 7 is just after "Earlier", so inserting "ish" there gives "Earlierish note" and
    // leaves the cursor at 7 + 3 = 10.
    cursor.setPosition(7);
    view->noteField()->setTextCursor(cursor);
    view->noteField()->insertPlainText(QStringLiteral("ish"));
    // The model's note changes as the user types, before any queued calls run.
    EXPECT_EQ(model.state().note, QStringLiteral("Earlierish note"));
    finishQueuedCalls();
    // The model's echo of what was typed leaves the cursor where it was.
    EXPECT_EQ(view->noteField()->textCursor().position(), 10);

    // Clicking the box flips the model's flag straight away.
    view->billableBox()->click();
    EXPECT_FALSE(model.state().isBillable);

    // Changed elsewhere: the fields follow.
    publish([](TrackerState& state) {
        state.note = QStringLiteral("From the shortcut");
        state.isBillable = true;
    });
    EXPECT_EQ(view->noteField()->toPlainText(), QStringLiteral("From the shortcut"));
    EXPECT_TRUE(view->billableBox()->isChecked());
}

TEST_F(QuickTimeEntryViewTest, ReturnInTheDurationTidiesItAndPressesNoButton)
{
    open();
    // Neither flag is set, so Return has no default button to press.
    EXPECT_FALSE(action()->autoDefault());
    EXPECT_FALSE(action()->isDefault());
    view->durationField()->setFocus();
    type(QStringLiteral("1.5"));
    // Return rewrites 1.5 as 1:30, the same time the reading shows, without sending anything.
    pressReturn(view->durationField());
    EXPECT_EQ(view->durationField()->text(), QStringLiteral("1:30"));
    EXPECT_EQ(view->reading()->text(), QStringLiteral("1h 30 mins"));
    EXPECT_TRUE(model.calls.isEmpty());

    // The tidy follows the user's preference for seconds, and a long text still fits its box.
    publish([](TrackerState& state) { state.preferences.showTimerSeconds = true; });
    // With seconds shown, 10.5 h is rewritten as 10:30:00.
    type(QStringLiteral("10.5"));
    pressReturn(view->durationField());
    DurationTextField* field = view->durationField();
    EXPECT_EQ(field->text(), QStringLiteral("10:30:00"));
    // The text's pixel width must fit the content rect the style gives the field; the field's font
    // is then below 22 px and returns to 22 once the text is empty.
    QStyleOptionFrame option;
    option.initFrom(field);
    const QRect content = field->style()->subElementRect(QStyle::SE_LineEditContents, &option, field);
    EXPECT_LE(field->fontMetrics().horizontalAdvance(field->text()), content.width());
    EXPECT_LT(field->font().pixelSize(), 22);
    type(QString());
    EXPECT_EQ(field->font().pixelSize(), 22);
}

// Closing takes the focus from a field that still holds a typed duration; the rewrite that follows
// must not reach a form that is coming down.
TEST_F(QuickTimeEntryViewTest, GoingAwayWhileATypedDurationHasTheFocusIsClean)
{
    // Both a composer in a window of its own and one inside a popover are checked.
    for (const bool inAWindowOfItsOwn : { true, false }) {
        SCOPED_TRACE(inAWindowOfItsOwn);
        // The view is reset before popover leaves scope, so a parented view is removed from it
        // before the popover is destroyed.
        QWidget popover;
        open();
        if (!inAWindowOfItsOwn) {
            view->setParent(&popover);
            popover.show();
            view->show();
        }
        // Activating the window lets setFocus give the field the focus, which the ASSERT confirms
        // before typing.
        QApplication::setActiveWindow(view->window());
        view->durationField()->setFocus();
        ASSERT_EQ(QApplication::focusWidget(), view->durationField());
        type(QStringLiteral("1.5"));
        // Destroying the view while a typed duration has the focus must send nothing and leave the
        // note unchanged.
        view.reset();
        EXPECT_TRUE(model.calls.isEmpty());
        EXPECT_EQ(model.state().note, QString());
    }
}

TEST_F(QuickTimeEntryViewTest, TheDateIsTheDayInTheOrganisationCalendarWhateverTheComputersZone)
{
    const Instant evening = instantAt("2024-03-05T11:30:00Z");
    const std::optional<OrganizationTimeSettings> zone = zoneOnAnotherDay(evening);
    // Stops the test if neither zone puts the instant on another day than this computer.
    ASSERT_TRUE(zone);
    publish([&](TrackerState& state) { state.organizationTimeSettings = *zone; });
    open(evening);
    const OrganizationCalendar calendar = zone->calendar();
    EXPECT_EQ(datePicker()->date(), calendar.date(evening));
    // The work date is the start of that day in the organisation's calendar, not the machine's.
    EXPECT_EQ(view->workDate(), calendar.startOfDay(evening));

    // Two days back, so the saved date is plainly not the opening day.
    const QDate earlier = calendar.date(evening).addDays(-2);
    datePicker()->setDate(earlier);
    type(QStringLiteral("30m"));
    action()->click();
    EXPECT_EQ(model.lastWorkDate, calendar.startOfDay(earlier));
    EXPECT_EQ(completed, std::vector<Instant> { *calendar.startOfDay(earlier) });

    // The organisation moves to another zone while the form is open: the day on screen stays.
    publish([](TrackerState& state) { state.organizationTimeSettings = utc(); });
    EXPECT_EQ(datePicker()->date(), earlier);
    EXPECT_EQ(view->workDate(), utc().calendar().startOfDay(earlier));
}

TEST_F(QuickTimeEntryViewTest, ItIsExactlyAsWideAsDesignedAndAsHighAsWhatItShows)
{
    open();
    const QSize plain = view->sizeHint();
    // The width is fixed at formWidth both in the hint and on screen; 560 px is an upper bound on
    // the height.
    EXPECT_EQ(plain.width(), QuickTimeEntryView::formWidth);
    EXPECT_EQ(view->width(), QuickTimeEntryView::formWidth);
    EXPECT_LT(plain.height(), 560);

    type(QStringLiteral("soon"));
    finishQueuedCalls();
    const QSize warned = view->sizeHint();
    EXPECT_EQ(warned.width(), QuickTimeEntryView::formWidth);
    // The shown warning must add at least its own hint height while the width stays fixed.
    EXPECT_GE(warned.height(), plain.height() + view->warning()->sizeHint().height());
    EXPECT_LT(warned.height(), 560);
}

// Screenshots for people to look at, under screenshots/ in the build folder.
TEST_F(QuickTimeEntryViewTest, Screenshots)
{
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        const char* duration;
        const char* note;
        bool busy;
    };
    const Shot shots[] = {
        { "composer-empty", "", "", false },
        { "composer-add-time", "1.5", "Sprint review with the design team", false },
        { "composer-warning", "soon", "", false },
        { "composer-long-duration", "25:30:15", "", true },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        FixedAppearance appearance(Appearance::light);
        // The note and busy are published before open, so the composer is built with them.
        publish([&](TrackerState& state) {
            state.note = QString::fromLatin1(shot.note);
            state.isActionBusy = shot.busy;
        });
        open();
        type(QString::fromLatin1(shot.duration));
        finishQueuedCalls();
        // Resized to its hint after the queued calls have run, so the shot shows the final layout.
        view->resize(view->sizeHint());
        const auto [light, dark, kept] = keepLightAndDark(*view, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);
        EXPECT_EQ(light.width(), QuickTimeEntryView::formWidth);
        // Pixel (2, 2) near the top-left corner must be the panel colour in both appearances.
        EXPECT_EQ(QColor(light.pixel(2, 2)).rgb(), tallyfernPanelColors().light.rgb());
        EXPECT_EQ(QColor(dark.pixel(2, 2)).rgb(), tallyfernPanelColors().dark.rgb());
        // Each shot builds a fresh composer, so no state carries over to the next one.
        view.reset();
    }
}

} // namespace
