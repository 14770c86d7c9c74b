/*
 * Drives the real SessionRequiredView widget over a fake tracker model: each test publishes a
 * model standing, drains queued calls so the view re-renders, then inspects child widgets found by
 * object name and the commands the fake records when buttons are clicked. stand can be called
 * again on a live view to move it between states, so tests walk sequences such as sign-in, browser
 * wait and cancel. Further tests check that outside text stays plain, that no visible child is cut
 * or overlapping in the fullest states, and write light and dark screenshots to the build folder.
 */
#include "SessionRequiredView.h"

#include "../model/ModelTestSupport.h"
#include "DesktopAppearance.h"
#include "FakeTrackerModel.h"
#include "FixedAppearance.h"
#include "ProcessEvents.h"
#include "ProgressSpinner.h"
#include "TallyfernColors.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>

#include <gtest/gtest.h>

#include <algorithm>
#include <iostream>
#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

// Supplies the version and build number the build line prints, as in "Tallyfern 1.4.2 · Build
// 417".
const QVariantMap bundleInfo { { "CFBundleShortVersionString", "1.4.2" }, { "CFBundleVersion", "417" } };

// Long failure texts wrap over several lines, which the layout and screenshot tests need to
// measure the fullest screens.
const QString longSignInFailure = QStringLiteral(
    "The server refused the sign-in: the authorisation code has expired or was already used. Please try again.");
const QString longSignOutFailure = QStringLiteral("Could not erase the saved sign-in session. The keyring did not "
                                                  "answer in time (org.freedesktop.DBus.Error.NoReply).");

UserSession session()
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada@example.com"),
        .displayName = QStringLiteral("Ada"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = instantAt("2024-03-05T02:00:00Z"),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = std::nullopt,
        .workspaceName = std::nullopt };
}

TimeEntry runningTimer()
{
    return TimeEntry({ .id = QStringLiteral("e1"),
        .projectID = QStringLiteral("p1"),
        .projectName = QStringLiteral("Website"),
        .startedAt = instantAt("2024-03-05T01:00:00Z") });
}

// How the model stands, in the terms the screen reads.
struct Standing {
    AuthState authState;
    bool requiresSignIn = false;
    // A count above zero makes the screen add the unsynced note.
    qint64 offlinePendingCount = 0;
    bool timerRunning = false;
    bool isSigningOut = false;
};

class SessionRequiredViewTest : public ::testing::Test {
protected:
    // Destroys the view first and then drains queued calls, so nothing queued during this test
    // runs in the next one.
    void TearDown() override
    {
        view.reset();
        finishQueuedCalls();
    }

    // Publishes `standing` and lets an existing view render it.
    void stand(const Standing& standing)
    {
        // Every call replaces state, readiness and services whole, so any field a Standing leaves
        // at its default, such as isSigningOut, is reset rather than kept from the previous call.
        TrackerState state;
        state.authState = standing.authState;
        state.offlinePendingCount = standing.offlinePendingCount;
        if (standing.timerRunning)
            state.currentEntry = runningTimer();
        model.setState(state);
        FakeTrackerModel::Readiness readiness;
        readiness.requiresSignIn = standing.requiresSignIn;
        readiness.canUseTracker = false;
        model.setReadiness(readiness);
        FakeTrackerModel::Services services;
        services.isSigningOut = standing.isSigningOut;
        model.setServices(services);
        // Drains queued calls so the view has handled the update before the caller inspects it.
        finishQueuedCalls();
    }

    void build(const Standing& standing)
    {
        stand(standing);
        // The view is built after the first standing is published, so it renders that state from
        // construction.
        view = std::make_unique<SessionRequiredView>(model, bundleInfo);
    }

    // findChild returns null when no child carries that object name.
    QPushButton* button(const char* name) const { return view->findChild<QPushButton*>(QLatin1String(name)); }
    QLabel* label(const char* name) const { return view->findChild<QLabel*>(QLatin1String(name)); }
    // isVisibleTo answers relative to the view, so visibility checks work before the view itself
    // is shown, as in the first test.
    bool shows(QWidget* widget) const { return widget->isVisibleTo(view.get()); }

    FakeTrackerModel model;
    std::unique_ptr<SessionRequiredView> view;
};

TEST_F(SessionRequiredViewTest, ButtonsRunTheirCommands)
{
    build({ .authState = AuthState::signedIn(session()), .requiresSignIn = true });
    EXPECT_EQ(label("title")->text(), QStringLiteral("Sign in again"));
    ASSERT_TRUE(shows(button("signIn")));
    EXPECT_EQ(button("signIn")->text(), QStringLiteral("Sign in to Tallyfern"));
    ASSERT_TRUE(shows(button("localSignOut")));
    EXPECT_EQ(button("localSignOut")->text(), QStringLiteral("Sign out on this computer"));
    EXPECT_FALSE(shows(button("retrySignOut")));
    EXPECT_FALSE(shows(button("cancelSignIn")));

    // Both buttons reach the model; the local sign-out is recorded as signOut.
    button("signIn")->click();
    button("localSignOut")->click();
    EXPECT_EQ(model.calls, (QStringList { QStringLiteral("signIn"), QStringLiteral("signOut") }));

    // Moving the same view to a failed sign-out replaces both buttons with the retry, which also
    // issues signOut.
    stand({ .authState = AuthState::signOutFailed(longSignOutFailure) });
    EXPECT_FALSE(shows(button("signIn")));
    EXPECT_FALSE(shows(button("localSignOut")));
    ASSERT_TRUE(shows(button("retrySignOut")));
    button("retrySignOut")->click();
    EXPECT_EQ(model.calls.last(), QStringLiteral("signOut"));
}

TEST_F(SessionRequiredViewTest, CancelGivesUpTheBrowserSignIn)
{
    build({ .authState = AuthState::signedOut() });
    view->show();
    ASSERT_TRUE(shows(button("signIn")));
    button("signIn")->click();
    // What the model publishes once the browser is open.
    stand({ .authState = AuthState::authorizing() });

    EXPECT_FALSE(shows(button("signIn")));
    EXPECT_FALSE(shows(button("localSignOut")));
    EXPECT_EQ(label("progress")->text(), QStringLiteral("Waiting for browser sign-in…"));
    EXPECT_TRUE(view->findChild<ProgressSpinner*>()->isSpinning());
    ASSERT_TRUE(shows(button("cancelSignIn")));
    EXPECT_EQ(button("cancelSignIn")->text(), QStringLiteral("Cancel"));
    button("cancelSignIn")->click();
    EXPECT_EQ(model.calls, (QStringList { QStringLiteral("signIn"), QStringLiteral("cancelSignIn") }));

    // A cancelled sign-in arrives as a failed state, which stops the spinner and brings the
    // sign-in button back.
    stand({ .authState = AuthState::failed(QStringLiteral("Sign-in was cancelled.")) });
    EXPECT_FALSE(shows(button("cancelSignIn")));
    EXPECT_FALSE(view->findChild<ProgressSpinner*>()->isSpinning());
    EXPECT_TRUE(shows(button("signIn")));
}

// Both ways of signing out wait for the running sign-out; signing in never does. The buttons
// follow the model both ways.
TEST_F(SessionRequiredViewTest, SignOutButtonsWaitForARunningSignOut)
{
    build({ .authState = AuthState::signedIn(session()), .requiresSignIn = true, .isSigningOut = true });
    EXPECT_FALSE(button("localSignOut")->isEnabled());
    EXPECT_TRUE(button("signIn")->isEnabled());
    // QAbstractButton::click does nothing on a disabled button, so the empty call list confirms no
    // other path started a sign-out.
    button("localSignOut")->click();
    EXPECT_TRUE(model.calls.isEmpty());

    // Leaving isSigningOut out resets it to false, which re-enables the button on the same view.
    stand({ .authState = AuthState::signedIn(session()), .requiresSignIn = true });
    EXPECT_TRUE(button("localSignOut")->isEnabled());

    stand({ .authState = AuthState::signOutFailed(longSignOutFailure), .isSigningOut = true });
    EXPECT_FALSE(button("retrySignOut")->isEnabled());
    button("retrySignOut")->click();
    EXPECT_TRUE(model.calls.isEmpty());
    stand({ .authState = AuthState::signOutFailed(longSignOutFailure) });
    EXPECT_TRUE(button("retrySignOut")->isEnabled());
}

TEST_F(SessionRequiredViewTest, OutsideTextsShowAsPlainTextAndTheBuildLineCanBeCopied)
{
    // Tags, an entity and a link in a failure message must show literally, which a rich-text label
    // would render instead.
    const QString markup = QStringLiteral("<b>Locked</b> &amp; <a href=\"https://x.example\">closed</a>");
    build({ .authState = AuthState::failed(markup) });
    EXPECT_EQ(label("message")->textFormat(), Qt::PlainText);
    EXPECT_EQ(label("message")->text(), markup);

    QLabel* line = label("buildLine");
    EXPECT_TRUE(line->textInteractionFlags() & Qt::TextSelectableByMouse);
    EXPECT_EQ(line->textFormat(), Qt::PlainText);
    // The fake model's server is none of this build's service hosts: only its label shows.
    EXPECT_TRUE(line->text().startsWith(QStringLiteral("Tallyfern 1.4.2 · Build 417 · custom-server-")))
        << line->text().toStdString();
    EXPECT_FALSE(line->text().contains(QStringLiteral("fernbrook")));
}

// Every text and button gets the room it asks for, inside the screen, without overlapping; the
// screen's hints name the height that takes at the popover's width.
TEST_F(SessionRequiredViewTest, NoTextIsCutInTheFullestStates)
{
    struct Case {
        const char* name;
        Standing standing;
        int popoverHeight;
    };
    const std::vector<Case> cases = {
        { "signed out with everything",
            { .authState = AuthState::failed(longSignInFailure), .offlinePendingCount = 2, .timerRunning = true },
            400 },
        { "failed sign-out with everything",
            { .authState = AuthState::signOutFailed(longSignOutFailure),
                .offlinePendingCount = 2,
                .timerRunning = true },
            400 },
        { "expired with everything",
            { .authState = AuthState::signedIn(session()),
                .requiresSignIn = true,
                .offlinePendingCount = 2,
                .timerRunning = true },
            640 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        build(c.standing);
        // The minimum height hint is what the fullest content needs at the 432 px width; sizeHint
        // must report that same height.
        const int needed = view->minimumSizeHint().height();
        EXPECT_EQ(view->sizeHint(), QSize(432, needed));
        // Printed so the measured heights can be compared with the popover heights in the cases.
        std::cout << "[ measured ] " << c.name << ": " << needed << " px at 432 px wide\n";
        // The view gets the popover height or, if the content needs more, the measured height, so
        // the checks below test that the layout fits its content rather than the popover.
        view->resize(432, std::max(c.popoverHeight, needed));
        view->show();

        std::vector<QRect> taken;
        // Only direct children are checked, since nested widgets sit inside their parent's
        // rectangle and would count as overlaps.
        for (QWidget* child : view->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            if (!shows(child))
                continue;
            SCOPED_TRACE(child->objectName().toStdString());
            // Wrapping widgets report a height for their actual width, so their need is measured
            // at that width with the minimum width as the horizontal floor; other widgets must get
            // their full size hint. Example: a long failure text at a narrower width asks for more
            // lines and so more height.
            const QSize wanted = child->hasHeightForWidth()
                ? QSize(child->minimumSizeHint().width(), child->heightForWidth(child->width()))
                : child->sizeHint();
            EXPECT_GE(child->width(), wanted.width());
            EXPECT_GE(child->height(), wanted.height());
            EXPECT_TRUE(view->rect().contains(child->geometry()));
            // Each visible child is compared with all earlier ones, so any two overlapping
            // rectangles fail.
            for (const QRect& other : taken)
                EXPECT_FALSE(other.intersects(child->geometry()));
            taken.push_back(child->geometry());
        }
        // Only the expired case is checked against its popover height here.
        if (c.popoverHeight == 640) {
            EXPECT_LE(needed, 640);
        }
    }
}

// Screenshots for people to look at, under screenshots/ in the build folder: each state drawn
// light, then dark after the desktop switched under the open screen.
TEST_F(SessionRequiredViewTest, Screenshots)
{
    // The folder path is joined at compile time to the build-directory macro; mkpath creates the
    // folder and any missing parents.
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    struct Shot {
        const char* name;
        Standing standing;
        int height;
    };
    const std::vector<Shot> shots = {
        { "signed-out", { .authState = AuthState::signedOut() }, 400 },
        { "signed-out-waiting", { .authState = AuthState::authorizing(), .offlinePendingCount = 1 }, 400 },
        { "signed-out-fullest",
            { .authState = AuthState::failed(longSignInFailure), .offlinePendingCount = 2, .timerRunning = true },
            400 },
        { "signed-out-sign-out-failed", { .authState = AuthState::signOutFailed(longSignOutFailure) }, 400 },
        { "signed-out-expired",
            { .authState = AuthState::signedIn(session()),
                .requiresSignIn = true,
                .offlinePendingCount = 2,
                .timerRunning = true },
            640 },
    };
    for (const Shot& shot : shots) {
        SCOPED_TRACE(shot.name);
        // Created per shot so each one starts light before keepLightAndDark switches the
        // appearance.
        FixedAppearance appearance(Appearance::light);
        build(shot.standing);
        // Lets the view react to appearance changes, which the dark image and the palette check
        // below rely on.
        DesktopAppearance::follow(view.get());
        view->resize(432, std::max(shot.height, view->minimumSizeHint().height()));
        view->show();
        const auto [light, dark, kept] = keepLightAndDark(*view, appearance, folder, QLatin1String(shot.name));
        EXPECT_TRUE(kept);

        // The light image must match the shot height, so the content's minimum height may not
        // exceed it at 432 px wide.
        EXPECT_EQ(light.size(), QSize(432, shot.height));
        // A pixel near the corner is taken as the canvas colour in each image.
        EXPECT_EQ(QColor(light.pixel(2, 2)).rgb(), tallyfernCanvasColors().light.rgb());
        EXPECT_EQ(QColor(dark.pixel(2, 2)).rgb(), tallyfernCanvasColors().dark.rgb());
        // After the switch the explanation's palette must hold the dark secondary colour, showing
        // the view recoloured the label and not only its background.
        EXPECT_EQ(
            label("explanation")->palette().color(QPalette::WindowText), tallyfernSecondaryLabel(Appearance::dark));
    }
}

} // namespace
