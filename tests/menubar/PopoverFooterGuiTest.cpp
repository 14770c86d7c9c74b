#include "AccountMenuButton.h"
#include "FixedAppearance.h"
#include "FooterBand.h"
#include "MenuBarController.h"
#include "MenuBarPresentation.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"
#include "StatusAreaBand.h"
#include "StatusTestSupport.h"
#include "TallyfernColors.h"
#include "TallyfernMenuBarView.h"
#include "VioletIconButton.h"

#include <QApplication>
#include <QDir>
#include <QEnterEvent>
#include <QMenu>
#include <QPointer>
#include <QWindow>

#include <gtest/gtest.h>

#include <iostream>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "PopoverGuiTestFixture.h"

#include <X11/keysym.h>

using namespace tallyfern;
using namespace std::chrono_literals;

namespace {

// A user whose name, address and workspace fill the account control.
UserSession accountHolder()
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada.lovelace@fernbrook.example"),
        .displayName = QStringLiteral("Ada Lovelace"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = instantAt("2030-01-01T00:00:00Z"),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = QStringLiteral("w1"),
        .workspaceName = QStringLiteral("Fernbrook & Daughters") };
}

bool isShownOnScreen(QWidget* widget)
{
    return widget && widget->isVisible() && widget->windowHandle() && widget->windowHandle()->isExposed();
}

// Notes whether the window ever stopped being the active one.
class ActivationWatch : public QObject {
public:
    explicit ActivationWatch(QWidget* window)
        : QObject(window)
        , m_window(window)
    {
        window->installEventFilter(this);
    }
    bool lost = false;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_window && event->type() == QEvent::ActivationChange && !m_window->isActiveWindow())
            lost = true;
        return false;
    }

private:
    QWidget* m_window;
};

// The popover over a fake model of a signed-in user.
class PopoverFooterGuiTest : public PopoverOnDisplayTest {
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(PopoverOnDisplayTest::SetUp());
        startSignedIn({}, accountHolder());
    }

    void clickAt(QPoint global) { x11.click(global); }

    void click(QWidget* widget) { clickAt(widget->mapToGlobal(widget->rect().center())); }

    void pointAt(QWidget* widget) { x11.movePointer(widget->mapToGlobal(widget->rect().center())); }

    void typeEscape() { x11.type(XK_Escape); }

    // Clicks the account control and waits for its menu on screen.
    QMenu* openAccountMenu()
    {
        FooterBand& footer = controller->popoverView().footer();
        click(footer.accountButton());
        const bool shown = processEventsUntil([&] { return isShownOnScreen(footer.accountMenu()); }, generously);
        EXPECT_TRUE(shown) << "the account menu did not open";
        return shown ? footer.accountMenu() : nullptr;
    }
};

TEST_F(PopoverFooterGuiTest, TheAccountMenuOpensOverThePopoverWithoutClosingIt)
{
    PopoverWindow& popover = openPopover();
    ASSERT_TRUE(popover.isActiveWindow());
    int closes = 0;
    QObject::connect(&popover, &PopoverWindow::didClose, [&] { ++closes; });
    auto* watch = new ActivationWatch(&popover);

    // A choice in the menu runs, and the popover stays with the keyboard.
    QPointer<QMenu> menu = openAccountMenu();
    ASSERT_TRUE(menu);
    EXPECT_TRUE(popover.isVisible());
    QAction* timesheet = nullptr;
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("Open web timesheet"))
            timesheet = action;
    }
    ASSERT_NE(timesheet, nullptr);
    clickAt(menu->mapToGlobal(menu->actionGeometry(timesheet).center()));
    ASSERT_TRUE(processEventsUntil(
        [&] { return model.calls.contains(QStringLiteral("openWebTimesheet")) && menu.isNull(); }, generously));
    ASSERT_TRUE(processEventsUntil([&] { return popover.isActiveWindow(); }, generously));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(watch->lost);

    // Escape closes the menu alone; the next one reaches the popover, which closes.
    menu = openAccountMenu();
    ASSERT_TRUE(menu);
    typeEscape();
    ASSERT_TRUE(processEventsUntil([&] { return menu.isNull() || !menu->isVisible(); }, generously));
    ASSERT_TRUE(processEventsUntil([&] { return popover.isActiveWindow(); }, generously));
    EXPECT_TRUE(popover.isVisible());
    EXPECT_EQ(closes, 0);
    EXPECT_FALSE(watch->lost);
    typeEscape();
    ASSERT_TRUE(processEventsUntil([&] { return !popover.isVisible(); }, generously));
    // Closed once, on request: the activation it loses as it hides is part of that close.
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(popover.closedByFocusLossWithin(1s));
}

// A control's destruction tells it the pointer left, while the band that watches its hover is
// being destroyed too: the band must not hear of it then.
TEST_F(PopoverFooterGuiTest, AControlUnderThePointerGoesWithThePopover)
{
    openPopover();
    TallyfernMenuBarView& view = controller->popoverView();

    pointAt(view.footer().startButton());
    ASSERT_TRUE(
        processEventsUntil([&] { return view.viewState().hoveredFooterControl.is(FooterControl::add); }, generously));
    controller.reset();
    finishQueuedCalls();
}

// Screenshots for people to look at, under screenshots/ in the build folder: the popover with a
// banner of two paragraphs, a running day and the footer with the refresh button hovered, and the
// account menu.
TEST_F(PopoverFooterGuiTest, Screenshots)
{
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    FixedAppearance appearance(Appearance::light);

    // Tuesday 10:00 in Singapore, the server's default zone.
    const Instant tuesday = instantAt("2024-03-04T16:00:00Z");
    const auto onTuesday = [&](TimeEntry entry) {
        entry.workDate = tuesday;
        return entry;
    };
    TrackerState state = model.state();
    state.currentEntry = onTuesday(runningEntry("e-run", "2024-03-05T01:12:00Z"));
    state.weekEntries = { onTuesday(stoppedEntry("e-1", "2024-03-05T00:00:00Z", 2700)),
        onTuesday(stoppedEntry("e-2", "2024-03-04T23:30:00Z", 1500)) };
    state.lastError = QStringLiteral("The time could not be saved: the server answered 503 (Service Unavailable). "
                                     "It will be tried again at the next refresh.\nNothing you entered is lost.");
    model.setState(state);

    PopoverWindow& popover = openPopover();
    TallyfernMenuBarView& view = controller->popoverView();
    ASSERT_TRUE(processEventsUntil([&] { return view.statusArea().showsBanner(); }, generously));
    VioletIconButton* refresh = view.footer().refreshButton();
    QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), refresh->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(refresh, &enter);
    ASSERT_TRUE(processEventsUntil([&] { return refresh->drawnRotation() == 180; }, generously));

    for (const Appearance shown : { Appearance::light, Appearance::dark }) {
        appearance.set(shown);
        // Drawn at once, not on a later turn, so the screenshot shows it.
        popover.repaint();
        const QImage shot = view.grab().toImage();
        const QString name = shown == Appearance::dark ? QStringLiteral("popover-footer-dark.png")
                                                       : QStringLiteral("popover-footer-light.png");
        EXPECT_TRUE(shot.save(folder.filePath(name))) << name.toStdString();
        std::cout << "Screenshot: " << folder.filePath(name).toStdString() << std::endl;

        // The footer on the chrome colour under its divider; the banner on its orange tint.
        const QPoint footerPoint = view.footer().mapTo(&view, QPoint(60, 30));
        EXPECT_EQ(QColor(shot.pixel(footerPoint)).rgb(), tallyfernChrome().rgb());
        QColor tinted = tallyfernCanvas();
        const QColor orange = systemOrange();
        const auto over = [](int top, int bottom) { return int(top * 0.12 + bottom * 0.88 + 0.5); };
        tinted.setRgb(
            over(orange.red(), tinted.red()), over(orange.green(), tinted.green()), over(orange.blue(), tinted.blue()));
        const QColor banner(shot.pixel(view.statusArea().mapTo(&view, QPoint(2, 2))));
        EXPECT_NEAR(banner.red(), tinted.red(), 2);
        EXPECT_NEAR(banner.green(), tinted.green(), 2);
        EXPECT_NEAR(banner.blue(), tinted.blue(), 2);
    }

    QPointer<QMenu> menu = openAccountMenu();
    ASSERT_TRUE(menu);
    const QString menuShot = folder.filePath(QStringLiteral("account-menu.png"));
    EXPECT_TRUE(menu->grab().save(menuShot));
    std::cout << "Screenshot: " << menuShot.toStdString() << std::endl;
    menu->close();
}

} // namespace
