#include "HoverTrackingView.h"

#include <QEvent>
#include <QWidget>

namespace tallyfern {

HoverTrackingView::HoverTrackingView(QWidget* target, OnHover onHover)
    : QObject(target)
    , m_onHover(std::move(onHover))
{
    target->installEventFilter(this);
}

bool HoverTrackingView::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == parent() && m_onHover && (type == QEvent::Enter || type == QEvent::Leave)) {
        // A copy: the callback may replace itself while it runs.
        const OnHover onHover = m_onHover;
        onHover(type == QEvent::Enter);
    }
    // Only watching: the widget gets every event as if nothing were here.
    return false;
}

} // namespace tallyfern
