#include "AnchoredOverlay.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>

#include <gtest/gtest.h>

using namespace tallyfern;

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
