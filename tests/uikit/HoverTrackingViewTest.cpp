/*
 * Checks that a hover tracker attached to a widget reports true on enter and false on leave
 * without swallowing any event. It also checks that a callback replaced while it runs still
 * finishes. Target records the pointer events that reach it, and enter, leave and click send
 * synthetic events straight to a widget.
 */
#include "HoverTrackingView.h"

#include <QApplication>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

// Records the pointer events that reach it.
class Target : public QWidget {
public:
    std::vector<QEvent::Type> received;

protected:
    // Records only the four pointer event types, then hands every event on to QWidget::event so
    // the widget's normal handling still runs.
    bool event(QEvent* event) override
    {
        switch (event->type()) {
        case QEvent::Enter:
        case QEvent::Leave:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
            received.push_back(event->type());
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }
};

void enter(QWidget* widget)
{
    QEnterEvent event(QPointF(5, 5), QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget* widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}

void click(QWidget* widget)
{
    for (const QEvent::Type type : { QEvent::MouseButtonPress, QEvent::MouseButtonRelease }) {
        QMouseEvent event(type, QPointF(5, 5), widget->mapToGlobal(QPointF(5, 5)), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(widget, &event);
    }
}

} // namespace

TEST(HoverTrackingView, ReportsEnterAndLeaveAndLetsEverythingThrough)
{
    Target target;
    target.resize(40, 20);
    std::vector<bool> reports;
    auto* tracking = new HoverTrackingView(&target, [&](bool hovered) { reports.push_back(hovered); });
    // Parented to the target, the tracker is deleted by Qt together with the widget.
    EXPECT_EQ(tracking->parent(), &target) << "lives as long as the widget";

    enter(&target);
    click(&target);
    leave(&target);
    EXPECT_EQ(reports, (std::vector { true, false }));
    // The click between enter and leave gives no report, and all four events still reach the
    // target in their order.
    EXPECT_EQ(target.received,
        (std::vector { QEvent::Enter, QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::Leave }));
}

TEST(HoverTrackingView, LaterReportsReachTheNewestCallback)
{
    Target target;
    std::vector<bool> first;
    std::vector<bool> second;
    HoverTrackingView* tracking = nullptr;
    // The first callback hands over to the second while it runs, and goes on running.
    tracking = new HoverTrackingView(&target, [&](bool hovered) {
        // setOnHover runs before first.push_back, so the first callback must finish even after it
        // has been replaced; only later events reach the second.
        tracking->setOnHover([&](bool later) { second.push_back(later); });
        first.push_back(hovered);
    });
    enter(&target);
    leave(&target);
    enter(&target);
    EXPECT_EQ(first, (std::vector { true }));
    EXPECT_EQ(second, (std::vector { false, true }));
}
