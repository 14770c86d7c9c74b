#pragma once

#include <QPointer>
#include <QWidget>

namespace tallyfern {

// What the popover lays over its whole tracker while it asks something or shows the saved-time
// review: black at 24 % over everything, which takes every click and wheel turn so nothing under
// it reacts, and one piece of content on top. A click on the dimmed part does nothing. The layer
// follows its host's size; it takes no keyboard focus, so keys still reach the popover's root.
class PopoverModalLayer : public QWidget {
    Q_OBJECT

public:
    // Centred: a prompt card, with room around it. Top: a sheet hung from the popover's top edge,
    // as wide as the popover allows.
    enum class Placement { centred, top };

    static constexpr int cardPadding = 18;

    PopoverModalLayer(QWidget* host, Placement placement);

    // Takes `content` over; a content given earlier is deleted later (it may be inside its own
    // callback).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // Where the content is placed for the host's current size.
    QRect contentGeometry() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();

    QWidget* m_host;
    Placement m_placement;
    QPointer<QWidget> m_content;
};

} // namespace tallyfern
