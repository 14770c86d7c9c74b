/*
 * Declares the shared fixture for the popover's root view over a fake tracker model and a fake
 * clock. SetUp fixes the time and signs a user in. build, which each test calls before using view,
 * creates the view with callbacks that record every host request for tests to inspect. The default
 * screens are plain widgets with fixed sizes. publish and setReadiness change the model and then
 * let the view take the change in. TearDown destroys the view before draining the calls it left
 * queued.
 */
#pragma once

#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "MenuBarPresentation.h"
#include "ProcessEvents.h"
#include "SecondTicker.h"
#include "StatusTestSupport.h"
#include "TallyfernMenuBarView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace tallyfern {

// The default expiry lies well after the fixture's clock; pass an earlier one for a session that
// has already expired.
inline UserSession session(const char* expiresAt = "2030-01-01T00:00:00Z")
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada@example.com"),
        .displayName = QStringLiteral("Ada"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = instantAt(expiresAt),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = std::nullopt,
        .workspaceName = std::nullopt };
}

// Returns a copy of the entry with only its work day replaced.
inline TimeEntry onWorkDay(TimeEntry entry, const char* workDate)
{
    entry.workDate = instantAt(workDate);
    return entry;
}

// The popover's root over a fake model, with stand-ins for the signed-out screen, the idle decision
// and the saved-time review.
class TallyfernMenuBarViewTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Tuesday 2024-03-05, 10:00 in Singapore (the server's default zone), weeks from Monday.
        clock.setNow(instantAt("2024-03-05T02:00:00Z"));
        // A fresh state whose only change is a signed-in session; tests add to it through publish.
        TrackerState state;
        state.authState = AuthState::signedIn(session());
        model.setState(state);
    }

    void TearDown() override
    {
        // The view goes first so that its cancelled waits are queued and then drained by
        // finishQueuedCalls.
        view.reset();
        // Let the cancelled waits of the view end.
        finishQueuedCalls();
    }

    // Until this runs, view is null; each call replaces the view, with the same model,
    // presentation and clock.
    void build(TallyfernMenuBarView::Screens screens = availableScreens())
    {
        view = std::make_unique<TallyfernMenuBarView>(model, presentation, clock,
            TallyfernMenuBarView::Callbacks {
                .dismissMenuBarPopover =
                    [this] {
                        ++dismissals;
                        hostCalls.append(QStringLiteral("dismiss"));
                    },
                .auxiliaryPresentationChanged = [this](bool presented) { auxiliaryReports.push_back(presented); },
                .openUrl = [this](const QUrl& url) { opened.push_back(url); },
                .showSettings = [this] { hostCalls.append(QStringLiteral("settings")); },
                .quitApplication = [this] { hostCalls.append(QStringLiteral("quit")); },
            },
            std::move(screens));
        // Every size the view reports is appended, so tests can check both the sequence and the
        // last size.
        view->setContentSizeChanged([this](QSize size) { sizes.push_back(size); });
    }

    // Static, so a test can take these factories, change one and pass the result to build.
    static TallyfernMenuBarView::Screens availableScreens()
    {
        return {
            .signedOut = [](QWidget* parent) { return new QLabel(QStringLiteral("signed out"), parent); },
            .idleDecision =
                [](const IdlePrompt&, QWidget* parent) {
                    auto* panel = new QLabel(QStringLiteral("idle"), parent);
                    // The fixed heights and sizes make the reported content sizes predictable.
                    panel->setFixedHeight(300);
                    return panel;
                },
            .savedReview =
                [](SecondTicker&, std::function<void()> dismiss, QWidget* parent) {
                    auto* review = new QPushButton(QStringLiteral("Done"), parent);
                    review->setObjectName(QStringLiteral("review"));
                    review->setFixedSize(432, 560);
                    // The Done button calls the dismiss function the view handed to the factory,
                    // closing the review as the view would.
                    QObject::connect(review, &QPushButton::clicked, review, dismiss);
                    return review;
                },
        };
    }

    // Lets the view take in what the model published, as it does a turn later.
    void settle() { processEventsFor(std::chrono::milliseconds(1)); }

    void publish(const std::function<void(TrackerState&)>& change)
    {
        model.changeState(change);
        settle();
    }

    // Starts from a default Readiness, so each call replaces the whole readiness and every field
    // the change leaves alone returns to its default.
    void setReadiness(const std::function<void(FakeTrackerModel::Readiness&)>& change)
    {
        FakeTrackerModel::Readiness readiness;
        change(readiness);
        model.setReadiness(readiness);
        settle();
    }

    void press(int key)
    {
        QKeyEvent event(QEvent::KeyPress, key, Qt::NoModifier);
        // The key goes straight to the view through sendEvent, whatever has focus.
        QApplication::sendEvent(view.get(), &event);
    }

    // These are declared before view, so they are destroyed after it, and the view can keep
    // references to them.
    FakeClock clock;
    FakeTrackerModel model;
    MenuBarPresentation presentation;
    std::unique_ptr<TallyfernMenuBarView> view;
    int dismissals = 0;
    std::vector<bool> auxiliaryReports;
    std::vector<QUrl> opened;
    std::vector<QSize> sizes;
    // The callbacks that close the popover, show the settings and quit, in the order called.
    QStringList hostCalls;
};

// Where `widget` lies in the popover's content.
inline QRect placeIn(const QWidget& widget, const QWidget& view)
{
    // The widget's own size, placed at its top-left corner mapped into the view's coordinates.
    return QRect(widget.mapTo(&view, QPoint(0, 0)), widget.size());
}

inline void clickAt(QWidget& widget, QPoint at)
{
    // Only a press is sent, with no release, at the given point in the widget's coordinates, with
    // the global position derived from it.
    QMouseEvent press(
        QEvent::MouseButtonPress, at, widget.mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

} // namespace tallyfern
