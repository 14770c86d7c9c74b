#include "AnchoredOverlay.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;

namespace {

// A 400×600 host with a 30-pixel control at a chosen height and a fixed-size panel.
class AnchoredOverlayTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        host = std::make_unique<QWidget>();
        host->resize(400, 600);
        anchor = new QWidget(host.get());
        anchor->setGeometry(20, 100, 60, 30);
        overlay = new AnchoredOverlay(host.get());
        panel = new QLineEdit;
        panel->setFixedSize(300, 200);
        overlay->setContent(panel);
        QObject::connect(overlay, &AnchoredOverlay::dismissRequested, [this] { ++dismissals; });
        host->show();
    }

    void press(QWidget* target, QPoint at)
    {
        QMouseEvent event(
            QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &event);
    }

    std::unique_ptr<QWidget> host;
    QWidget* anchor = nullptr;
    AnchoredOverlay* overlay = nullptr;
    QLineEdit* panel = nullptr;
    int dismissals = 0;
};

TEST_F(AnchoredOverlayTest, ThePanelTakesThePreferredSideWhenItFitsElseTheOtherElseStaysInside)
{
    struct Case {
        const char* name;
        int hostHeight;
        int anchorTop;
        AnchoredOverlay::Side side;
        int expectedTop;
    };
    // The anchor is 30 high, the gap 6, the margin 8 and the panel 200.
    const Case cases[] {
        { "below fits", 600, 100, AnchoredOverlay::Side::below, 136 },
        { "below does not fit, above does", 600, 450, AnchoredOverlay::Side::below, 244 },
        { "above fits", 600, 450, AnchoredOverlay::Side::above, 244 },
        { "above does not fit, below does", 600, 100, AnchoredOverlay::Side::above, 136 },
        // Below would end at 356 and above start at -86, in a host that ends at 292: as low as
        // it can go inside.
        { "neither fits: held inside", 300, 120, AnchoredOverlay::Side::below, 92 },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        anchor->move(20, c.anchorTop);
        host->resize(400, c.hostHeight);
        overlay->setAnchor(anchor, c.side);
        overlay->open();
        EXPECT_EQ(panel->geometry(), QRect(20, c.expectedTop, 300, 200));
        EXPECT_TRUE(host->rect().adjusted(8, 8, -8, -8).contains(panel->geometry()));
    }
}

TEST_F(AnchoredOverlayTest, ThePanelFollowsTheHostAndIsCentredWithoutAnAnchor)
{
    overlay->open();
    EXPECT_EQ(panel->geometry(), QRect(50, 200, 300, 200));
    host->resize(340, 300);
    EXPECT_EQ(overlay->geometry(), host->rect());
    EXPECT_EQ(panel->geometry(), QRect(20, 50, 300, 200));
    // An anchor near the right edge: the panel is held inside.
    anchor->move(300, 20);
    overlay->setAnchor(anchor, AnchoredOverlay::Side::below);
    EXPECT_EQ(panel->geometry().right(), 340 - 8 - 1);
}

TEST_F(AnchoredOverlayTest, AClickOutsideOrEscapeAsksToCloseAndAClickInsideDoesNot)
{
    overlay->setAnchor(anchor, AnchoredOverlay::Side::below);
    overlay->open();
    press(panel, QPoint(5, 5));
    EXPECT_EQ(dismissals, 0);
    press(overlay, QPoint(390, 590));
    EXPECT_EQ(dismissals, 1);
    // Escape in the panel's field, which does not use it, reaches the overlay.
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(panel, &escape);
    EXPECT_EQ(dismissals, 2);
    // The overlay only asks: it stays until its owner closes it.
    EXPECT_TRUE(overlay->isVisible());
}

} // namespace

namespace {

// A host with a control inside a group, and a fixed-size content hung below the control.
struct Hung {
    QWidget host;
    QWidget* group = new QWidget(&host);
    QPushButton* control = new QPushButton(QStringLiteral("Open"), group);
    QPushButton* elsewhere = new QPushButton(QStringLiteral("Elsewhere"), &host);
    AnchoredOverlay* overlay = new AnchoredOverlay(&host);
    QWidget* content = new QWidget;
    int controlClicks = 0;
    int elsewhereClicks = 0;
    int dismissals = 0;

    Hung()
    {
        host.resize(400, 400);
        group->setGeometry(20, 20, 200, 100);
        control->setGeometry(10, 10, 80, 24);
        elsewhere->setGeometry(250, 350, 100, 24);
        content->setFixedSize(120, 60);
        overlay->setContent(content);
        overlay->setAnchor(control, AnchoredOverlay::Side::below);
        QObject::connect(control, &QPushButton::clicked, [this] { ++controlClicks; });
        QObject::connect(elsewhere, &QPushButton::clicked, [this] { ++elsewhereClicks; });
        QObject::connect(overlay, &AnchoredOverlay::dismissRequested, [this] { ++dismissals; });
        host.show();
        overlay->open();
    }

    QRect contentInHost() const { return QRect(content->mapTo(&host, QPoint(0, 0)), content->size()); }
    QRect controlInHost() const { return QRect(control->mapTo(&host, QPoint(0, 0)), control->size()); }

    // A click delivered to what lies at `point` of the host, as Qt finds it (masks included).
    void clickAt(QPoint point)
    {
        QWidget* target = host.childAt(point);
        if (!target)
            target = &host;
        const QPointF local = target->mapFrom(&host, point);
        const QPointF global = target->mapToGlobal(local);
        QMouseEvent press(QEvent::MouseButtonPress, local, global, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, global, Qt::LeftButton, Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(target, &release);
    }
};

} // namespace

TEST(AnchoredOverlay, TheContentFollowsItsAnchorWhenWhatHoldsTheAnchorMoves)
{
    Hung hung;
    const auto expectBelowControl = [&] {
        EXPECT_EQ(hung.contentInHost().topLeft(),
            QPoint(hung.controlInHost().left(), hung.controlInHost().bottom() + 1 + AnchoredOverlay::gap));
    };
    expectBelowControl();
    hung.group->move(60, 140);
    expectBelowControl();
    hung.control->move(30, 40);
    expectBelowControl();
}

TEST(AnchoredOverlay, PressesOnAPassThroughControlReachItAndOthersAskToClose)
{
    Hung hung;
    // Without a pass-through control, the press on the anchor asks to close and goes no further.
    hung.clickAt(hung.controlInHost().center());
    EXPECT_EQ(hung.dismissals, 1);
    EXPECT_EQ(hung.controlClicks, 0);

    hung.overlay->setPassThrough(hung.control);
    hung.clickAt(hung.controlInHost().center());
    EXPECT_EQ(hung.controlClicks, 1);
    EXPECT_EQ(hung.dismissals, 1);
    // It stays within reach where it moves to.
    hung.group->move(100, 30);
    hung.clickAt(hung.controlInHost().center());
    EXPECT_EQ(hung.controlClicks, 2);

    hung.clickAt(QRect(hung.elsewhere->mapTo(&hung.host, QPoint(0, 0)), hung.elsewhere->size()).center());
    EXPECT_EQ(hung.dismissals, 2);
    EXPECT_EQ(hung.elsewhereClicks, 0);
    // The content is not the overlay's outside.
    hung.clickAt(hung.contentInHost().center());
    EXPECT_EQ(hung.dismissals, 2);
}
