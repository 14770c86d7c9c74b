#include "AnchoredOverlay.h"
#include "DayCellButton.h"
#include "EditManualEntryView.h"
#include "EntryListArea.h"
#include "EntryRowView.h"
#include "FooterBand.h"
#include "MenuBarViewTestFixture.h"
#include "WeekStripBand.h"

#include <QAbstractButton>
#include <QEnterEvent>
#include <QLayout>
#include <QScrollArea>

using namespace tallyfern;

namespace {

// Tuesday 2024-03-05 in Singapore starts at 16:00 UTC the day before.
constexpr const char* today = "2024-03-04T16:00:00Z";
constexpr const char* yesterday = "2024-03-03T16:00:00Z";

TimeEntry ofTimer(TimeEntry entry, const char* timerID)
{
    entry.timerID = QString::fromLatin1(timerID);
    return entry;
}

// The entry list where it meets the popover's root: the keys, the day's totals and the focus,
// through the real root view over a fake model.
class EntryListSeamsTest : public TallyfernMenuBarViewTest {
protected:
    void open()
    {
        build();
        view->show();
        settle();
    }

    // Sends a plain key to the popover; whether something took it.
    bool key(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(view.get(), &event);
        return event.isAccepted();
    }

    EntryRowView* row(const QString& presentationID) const
    {
        return qobject_cast<EntryRowView*>(view->entryList().rowWidget(presentationID));
    }

    // The entry ids the rows show, top to bottom.
    QStringList shownEntries() const
    {
        QStringList ids;
        for (EntryRowView* shown : rows())
            ids.append(shown->entry().id);
        return ids;
    }

    // The rows in the list's order; rows of one presentation id are told apart by their place.
    std::vector<EntryRowView*> rows() const
    {
        std::vector<EntryRowView*> found;
        QLayout* layout = view->entryList().scrollArea()->widget()->layout();
        for (int index = 0; index < layout->count(); ++index) {
            if (auto* shown = qobject_cast<EntryRowView*>(layout->itemAt(index)->widget()))
                found.push_back(shown);
        }
        return found;
    }

    int callCount(const char* name) const { return static_cast<int>(model.calls.count(QString::fromLatin1(name))); }
};

// After a switch from A to B the week still holds A as running until the next refresh, so both
// rows run; the model's stop would stop B whichever row asked. Only B's row stops anything, by
// any path.
TEST_F(EntryListSeamsTest, AStaleRunningRowStopsNothingByKeyButtonOrMenu)
{
    const TimeEntry a = onWorkDay(runningEntry("a", "2024-03-05T01:00:00Z"), today);
    const TimeEntry b = onWorkDay(runningEntry("b", "2024-03-05T01:30:00Z"), today);
    publish([&](TrackerState& state) {
        state.currentEntry = a;
        state.weekEntries = { a };
    });
    open();
    publish([&](TrackerState& state) { state.currentEntry = b; });
    ASSERT_EQ(view->entryList().rowOrder(), (QStringList { "b", "a" }));
    ASSERT_TRUE(row("a")->presentation().isRunning);

    model.holdCommands = true;
    EXPECT_TRUE(key(Qt::Key_Down));
    EXPECT_TRUE(key(Qt::Key_Down));
    ASSERT_EQ(view->viewState().selectedEntryID, QStringLiteral("a"));
    for (const int pressed : { Qt::Key_Return, Qt::Key_Space }) {
        SCOPED_TRACE(pressed);
        // The key goes on, as for any toggle that does nothing.
        EXPECT_FALSE(key(pressed));
        EXPECT_EQ(callCount("stopTimer"), 0);
        EXPECT_EQ(view->viewState().stoppingEntryID, std::nullopt);
        EXPECT_FALSE(row("a")->showsSpinner());
    }
    // The row's own paths: its button and menu are offered disabled, and a request that comes
    // anyway is refused where every stop passes.
    EXPECT_FALSE(row("a")->timerButton()->isEnabled());
    emit row("a")->stopRequested();
    EXPECT_EQ(callCount("stopTimer"), 0);
    EXPECT_EQ(view->viewState().stoppingEntryID, std::nullopt);

    // The row of the timer that runs now still stops it.
    EXPECT_TRUE(key(Qt::Key_Up));
    ASSERT_EQ(view->viewState().selectedEntryID, QStringLiteral("b"));
    EXPECT_TRUE(key(Qt::Key_Return));
    EXPECT_EQ(callCount("stopTimer"), 1);
    EXPECT_EQ(view->viewState().stoppingEntryID, QStringLiteral("b"));
    EXPECT_TRUE(row("b")->showsSpinner());
    EXPECT_FALSE(row("a")->showsSpinner());
    model.holdCommands = false;
    model.releaseCommands();
    ASSERT_TRUE(processEventsUntil([&] { return !view->viewState().stoppingEntryID; }));
}

// A timer resumed on the same day leaves several records with one presentation id. Each is a row,
// as the footer and the week strip count each; rows stay with their records as the day changes.
TEST_F(EntryListSeamsTest, RecordsOfOneTimerEachShowARowOfTheirOwn)
{
    const TimeEntry first = onWorkDay(ofTimer(stoppedEntry("t-1", "2024-03-05T00:00:00Z", 600), "T"), today);
    const TimeEntry other = onWorkDay(stoppedEntry("x", "2024-03-05T00:30:00Z", 1200), today);
    const TimeEntry second = onWorkDay(ofTimer(stoppedEntry("t-2", "2024-03-05T01:00:00Z", 1800), "T"), today);
    publish([&](TrackerState& state) { state.weekEntries = { first, other, second }; });
    open();

    EXPECT_EQ(view->entryList().rowOrder(), (QStringList { "T", "x", "T" }));
    EXPECT_EQ(shownEntries(), (QStringList { "t-2", "x", "t-1" }));
    // One hour on the list, in the footer and on Tuesday in the week strip.
    EXPECT_EQ(view->footer().totalLabel()->text(), QStringLiteral("1h"));
    EXPECT_EQ(view->weekStrip().cell(1)->presentation().durationText, QStringLiteral("1:00"));
    const std::vector<EntryRowView*> before = rows();
    ASSERT_EQ(before.size(), 3U);

    // A third record of the timer arrives on top and the first one's note changes: the rows
    // already there keep their records, the new one gets a row of its own.
    TimeEntry third = onWorkDay(ofTimer(stoppedEntry("t-3", "2024-03-05T01:40:00Z", 300), "T"), today);
    TimeEntry renamed = first;
    renamed.note = QStringLiteral("Notes");
    publish([&](TrackerState& state) { state.weekEntries = { renamed, other, second, third }; });
    EXPECT_EQ(shownEntries(), (QStringList { "t-3", "t-2", "x", "t-1" }));
    const std::vector<EntryRowView*> after = rows();
    ASSERT_EQ(after.size(), 4U);
    EXPECT_EQ(after[1], before[0]);
    EXPECT_EQ(after[2], before[1]);
    EXPECT_EQ(after[3], before[2]);
    EXPECT_EQ(after[3]->presentation().note, QStringLiteral("Notes"));

    // The one in the middle goes; the others stay where they were.
    publish([&](TrackerState& state) { state.weekEntries = { renamed, other, third }; });
    EXPECT_EQ(shownEntries(), (QStringList { "t-3", "x", "t-1" }));
    const std::vector<EntryRowView*> fewer = rows();
    ASSERT_EQ(fewer.size(), 3U);
    EXPECT_EQ(fewer[0], after[0]);
    EXPECT_EQ(fewer[2], after[3]);

    // Each row's record is the one it hovers and edits.
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
    QApplication::sendEvent(fewer[2]->contentArea(), &enter);
    EXPECT_EQ(fewer[2]->presentation().background, EntryRowPresentation::Background::hovered);
    EXPECT_EQ(fewer[0]->presentation().background, EntryRowPresentation::Background::none);

    // The editor hangs from the row of the record it edits: right under the top row for the top
    // record, elsewhere for the bottom one, whose row has no room under it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    const int underTopRow = placeIn(*fewer[0], *view).bottom() + 1 + AnchoredOverlay::gap;
    view->requestEditor(third);
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(placeIn(*view->editor(), *view).top(), underTopRow);
    view->requestEditor(renamed);
    ASSERT_NE(view->editor(), nullptr);
    EXPECT_EQ(view->editor()->entry().id, QStringLiteral("t-1"));
    EXPECT_NE(placeIn(*view->editor(), *view).top(), underTopRow);
}

// The popover is one focus stop: no control of the tracker screen, whatever it shows, takes the
// keyboard focus by Tab or by a click, so the list keys always reach the popover.
TEST_F(EntryListSeamsTest, NoControlOfTheTrackerTakesTheFocus)
{
    TimeEntry linked = onWorkDay(stoppedEntry("done", "2024-03-05T01:00:00Z", 600), today);
    linked.workItem = WorkItem { .provider = WorkItem::Provider::jira,
        .id = QStringLiteral("KEY-7"),
        .url = QUrl(QStringLiteral("https://fernbrook.atlassian.net/browse/KEY-7")) };
    linked.note = QStringLiteral("A note");
    publish([&](TrackerState& state) {
        state.currentEntry = onWorkDay(runningEntry("run", "2024-03-05T01:30:00Z"), today);
        state.weekEntries = { linked };
        state.lastError = QStringLiteral("The server could not be reached.");
        state.offlineReview = QStringLiteral("Saved time needs review");
    });
    open();

    const auto focusTakers = [this] {
        QStringList found;
        for (QWidget* widget : view->findChildren<QWidget*>()) {
            if (widget->focusPolicy() == Qt::NoFocus)
                continue;
            const auto* button = qobject_cast<QAbstractButton*>(widget);
            found.append(QString::fromLatin1(widget->metaObject()->className()) + QLatin1Char(' ')
                + (button && !button->text().isEmpty() ? button->text() : widget->accessibleName()));
        }
        return found;
    };
    EXPECT_EQ(focusTakers(), QStringList()) << "with entries";
    ASSERT_EQ(view->entryList().rowOrder().size(), 2);

    view->updateViewState([](MenuBarViewState& state) { state.selectedDate = instantAt(yesterday); });
    ASSERT_EQ(view->entryList().content(), EntryListArea::Content::emptyDay);
    EXPECT_EQ(focusTakers(), QStringList()) << "on an empty day";
}

} // namespace
