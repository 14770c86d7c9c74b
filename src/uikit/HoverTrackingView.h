#pragma once

#include <QObject>

#include <functional>

class QWidget;

namespace tallyfern {

// Reports the pointer entering and leaving a widget, also while another application is active
// (X11 delivers crossing events to inactive windows). It watches the widget's own enter and leave
// events, so clicks, scrolling and menus reach the widget untouched and the region follows the
// widget's geometry. Lives as long as the widget.
//
// A widget under the pointer is told the pointer left as it is destroyed, which may be after the
// object that the callback reaches (a row or a band holding the widget) has ended its own part of
// the destruction: that object clears the callback in its destructor, or destroys the watcher
// there.
class HoverTrackingView : public QObject {
    Q_OBJECT

public:
    using OnHover = std::function<void(bool hovered)>;

    HoverTrackingView(QWidget* target, OnHover onHover);

    // Replaces the callback: later reports reach the newest one.
    void setOnHover(OnHover onHover) { m_onHover = std::move(onHover); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    OnHover m_onHover;
};

} // namespace tallyfern
