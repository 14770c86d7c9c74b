#include "OfflineSyncStatusView.h"

#include "AnchoredOverlay.h"
#include "DesktopAppearance.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "ProcessEvents.h"
#include "TallyfernColors.h"

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

QueueConflict refusedStart()
{
    QueueConflict conflict;
    conflict.message = QStringLiteral("The task is closed.");
    return conflict;
}

// The banner as the popover places it: at the top of a 432-pixel column, above a list that takes
// the rest, in a window that follows the appearance.
class OfflineSyncStatusViewTest : public ::testing::Test {
protected:
    void TearDown() override
    {
        window.reset();
        finishQueuedCalls();
    }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        finishQueuedCalls();
    }

    void setUsable(bool usable)
    {
        FakeTrackerModel::Readiness readiness;
        readiness.canUseTracker = usable;
        readiness.requiresSignIn = !usable;
        model.setReadiness(readiness);
        finishQueuedCalls();
    }

    void build(std::function<void()> onReview = {})
    {
        window = std::make_unique<QWidget>();
        window->setAutoFillBackground(true);
        DesktopAppearance::follow(window.get());
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(0);
        banner = new OfflineSyncStatusView(model, std::move(onReview), OfflineSyncStatusView::defaultOfflineHelp());
        column->addWidget(banner);
        list = new QWidget(window.get());
        list->setMinimumHeight(200);
        column->addWidget(list, 1);
        window->resize(432, 320);
        window->show();
        finishQueuedCalls();
    }

    bool shows(QWidget* widget) const { return widget->isVisibleTo(window.get()); }
    QLabel* text() const { return banner->findChild<QLabel*>(QStringLiteral("text")); }
    QPushButton* review() const { return banner->findChild<QPushButton*>(QStringLiteral("review")); }
    QToolButton* help() const { return banner->findChild<QToolButton*>(QStringLiteral("help")); }

    void press(QWidget* target, QPoint at)
    {
        QMouseEvent event(
            QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    FakeTrackerModel model;
    std::unique_ptr<QWidget> window;
    OfflineSyncStatusView* banner = nullptr;
    QWidget* list = nullptr;
};

TEST_F(OfflineSyncStatusViewTest, ShowsTheBannerThatAppliesNowAndTakesNoRoomWithoutOne)
{
    build();
    EXPECT_FALSE(shows(banner));
    EXPECT_EQ(list->y(), 0);

    publish([](TrackerState& state) { state.isOffline = true; });
    ASSERT_TRUE(shows(banner));
    EXPECT_EQ(text()->text(), QStringLiteral("Offline - Time saved on this computer"));
    EXPECT_TRUE(shows(help()));
    EXPECT_FALSE(shows(review()));
    EXPECT_GT(banner->height(), 0);
    EXPECT_EQ(banner->width(), 432);
    EXPECT_EQ(list->y(), banner->height());

    // Back online with a message waiting: the notice first, the message once the notice ends.
    publish([](TrackerState& state) {
        state.isOffline = false;
        state.showReconnectionNotice = true;
        state.offlineSyncMessage = QStringLiteral("Synced 3 saved actions.");
    });
    EXPECT_EQ(text()->text(), QStringLiteral("Back online - All time synced"));
    EXPECT_FALSE(shows(help()));
    publish([](TrackerState& state) { state.showReconnectionNotice = false; });
    EXPECT_EQ(text()->text(), QStringLiteral("Synced 3 saved actions."));

    // A sign-in needed hides even the offline banner.
    publish([](TrackerState& state) { state.isOffline = true; });
    setUsable(false);
    EXPECT_FALSE(shows(banner));
    EXPECT_EQ(list->y(), 0);
    setUsable(true);
    EXPECT_TRUE(shows(banner));

    publish([](TrackerState& state) { state = TrackerState {}; });
    EXPECT_FALSE(shows(banner));
    EXPECT_EQ(list->y(), 0);
}

// A banner made before it has a parent follows the model from the start; placed into the column
// it shows, or takes no room, as the model says then.
TEST_F(OfflineSyncStatusViewTest, KeepsItsChoiceWhenPlacedAfterItRendered)
{
    for (const bool offlineAtFirst : { false, true }) {
        SCOPED_TRACE(offlineAtFirst ? "offline, then online" : "online, then offline");
        publish([&](TrackerState& state) { state.isOffline = offlineAtFirst; });
        QWidget column;
        auto* layout = new QVBoxLayout(&column);
        column.show();
        auto* placed = new OfflineSyncStatusView(model);
        publish([&](TrackerState& state) { state.isOffline = !offlineAtFirst; });
        EXPECT_FALSE(placed->isVisible());
        layout->addWidget(placed);
        finishQueuedCalls();
        EXPECT_EQ(placed->isVisible(), !offlineAtFirst);
    }
}

TEST_F(OfflineSyncStatusViewTest, ReviewRunsTheCreatorsActionAndShowsOnlyWithOne)
{
    int reviews = 0;
    build([&] { ++reviews; });
    publish([](TrackerState& state) { state.queueState.conflicts = { refusedStart() }; });
    EXPECT_EQ(text()->text(), QStringLiteral("Saved time needs review"));
    ASSERT_TRUE(shows(review()));
    EXPECT_EQ(review()->text(), QStringLiteral("Review"));
    EXPECT_EQ(review()->accessibleName(), QStringLiteral("Review saved time"));
    // A click leaves the keyboard where it was, and Return in the window never presses it.
    EXPECT_EQ(review()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(review()->autoDefault());
    EXPECT_FALSE(review()->isDefault());
    review()->click();
    EXPECT_EQ(reviews, 1);

    // Offline wins over the review, and has no Review button.
    publish([](TrackerState& state) {
        state.isOffline = true;
        state.offlineReview = QStringLiteral("1 saved action needs review.");
    });
    EXPECT_EQ(banner->presentation().banner, OfflineBanner::offline);
    EXPECT_FALSE(shows(review()));

    build();
    publish([](TrackerState& state) { state.isOffline = false; });
    EXPECT_EQ(text()->text(), QStringLiteral("Saved time needs review"));
    EXPECT_FALSE(shows(review()));
}

TEST_F(OfflineSyncStatusViewTest, HelpOpensBelowItsButtonAndClosesOnAnOutsideClickOrEscape)
{
    publish([](TrackerState& state) { state.isOffline = true; });
    build();
    EXPECT_EQ(help()->accessibleName(), QStringLiteral("About offline tracking"));
    EXPECT_EQ(help()->focusPolicy(), Qt::NoFocus);
    // Rich text made from the plain help, so its line breaks show.
    EXPECT_TRUE(help()->toolTip().startsWith(QStringLiteral("<p")));
    EXPECT_TRUE(help()->toolTip().contains(QStringLiteral("reachable.")));

    help()->click();
    ASSERT_TRUE(banner->isShowingHelp());
    AnchoredOverlay* overlay = banner->helpOverlay();
    ASSERT_NE(overlay, nullptr);
    EXPECT_EQ(overlay->parentWidget(), window.get());
    EXPECT_TRUE(overlay->isVisible());
    auto* content = qobject_cast<QLabel*>(overlay->content());
    ASSERT_NE(content, nullptr);
    EXPECT_EQ(content->text(), OfflineSyncStatusView::defaultOfflineHelp());
    EXPECT_EQ(content->textFormat(), Qt::PlainText);
    const QRect placed = overlay->contentGeometry();
    EXPECT_EQ(placed.width(), 300);
    EXPECT_GE(placed.top(), help()->mapTo(window.get(), QPoint(0, help()->height())).y());
    EXPECT_TRUE(window->rect().contains(placed));

    // A click outside the panel closes it.
    press(overlay, QPoint(placed.left() + 4, placed.bottom() + 6));
    EXPECT_FALSE(banner->isShowingHelp());
    EXPECT_FALSE(overlay->isVisible());

    // The button opens and closes it again; Escape closes it.
    help()->click();
    EXPECT_TRUE(overlay->isVisible());
    help()->click();
    EXPECT_FALSE(overlay->isVisible());
    help()->click();
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(overlay, &escape);
    EXPECT_FALSE(banner->isShowingHelp());
    EXPECT_FALSE(overlay->isVisible());

    // It belongs to the offline banner: back online closes it.
    help()->click();
    publish([](TrackerState& state) {
        state.isOffline = false;
        state.showReconnectionNotice = true;
    });
    EXPECT_FALSE(banner->isShowingHelp());
    EXPECT_FALSE(overlay->isVisible());
}

// Screenshots for people to look at, under screenshots/ in the build folder: each banner at the
// popover's width, light and then dark, and the help panel open.
TEST_F(OfflineSyncStatusViewTest, Screenshots)
{
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        std::function<void(TrackerState&)> state;
        bool openHelp = false;
    };
    const std::vector<Shot> shots = {
        { "offline-banner", [](TrackerState& state) { state.isOffline = true; } },
        { "offline-banner-review",
            [](TrackerState& state) { state.offlineReview = QStringLiteral("1 saved action needs review."); } },
        { "offline-banner-back-online", [](TrackerState& state) { state.showReconnectionNotice = true; } },
        { "offline-banner-sync-message",
            [](TrackerState& state) {
                state.offlineSyncMessage = QStringLiteral("Could not sync 2 saved actions: the server did not answer "
                                                          "in time. Tallyfern tries again in a minute.");
            } },
        { "offline-banner-help", [](TrackerState& state) { state.isOffline = true; }, true },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        FixedAppearance appearance(Appearance::light);
        publish([&](TrackerState& state) {
            state = TrackerState {};
            shot.state(state);
        });
        build([] {});
        if (shot.openHelp) {
            help()->click();
            window->resize(432, 300);
        }
        finishQueuedCalls();
        // With its help open, the window the help opens in; otherwise the banner alone, as laid out
        // at the popover's width.
        QWidget& shown = shot.openHelp ? static_cast<QWidget&>(*window) : static_cast<QWidget&>(*banner);
        const auto [light, dark, kept] = keepLightAndDark(shown, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);
        EXPECT_EQ(light.width(), 432);
        if (!shot.openHelp) {
            EXPECT_EQ(text()->palette().color(QPalette::WindowText), tallyfernLabel(Appearance::dark));
        }
    }
}

} // namespace
