#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace tallyfern {

// A panel that opens inside a window, over its content and next to a control of it, the way a
// small popover does: the content sits below (or above) its anchor, held inside the host with a
// margin, and moves along when the host or the content changes size, and when the anchor, or
// anything that holds it, moves or changes size. A click anywhere outside the content, or Escape
// inside it, asks the owner to close it through `dismissRequested`; the click does not reach what
// lies under it (except on a pass-through control). The overlay closes only when its owner hides
// or destroys it.
class AnchoredOverlay : public QWidget {
    Q_OBJECT

public:
    // Where the content goes when there is room there; otherwise on the other side, and when
    // neither side has room, as close to the preferred side as the host allows.
    enum class Side { below, above };

    // Covers `host`, which owns it. Hidden until opened.
    explicit AnchoredOverlay(QWidget* host);

    // Takes `content` over; its size is its size hint (its height for its width when it has
    // one).
    void setContent(QWidget* content);
    QWidget* content() const { return m_content; }
    // The control the content hangs from, and on which side. Without an anchor the content is
    // centred in the host.
    void setAnchor(QWidget* anchor, Side side);
    // A soft shadow under the content, for content that draws no frame of its own.
    void setContentShadow(bool shown);
    // A hairline in the border colour around the content, for content whose square edges would
    // otherwise melt into a surface of the same colour under it.
    void setContentEdge(bool shown);
    // A control of the host that stays within reach while the overlay is open (the one that opens
    // and closes the content, say): pointer events over it reach it instead of asking to close.
    void setPassThrough(QWidget* widget);

    // Shows the overlay over everything else of the host.
    void open();
    // The content's place in the host for the current sizes.
    QRect contentGeometry() const;

    static constexpr int margin = 8;
    static constexpr int gap = 6;

signals:
    // A click outside the content or Escape: the owner decides whether it closes.
    void dismissRequested();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void place();
    // Watches `widget` and its ancestors inside the host for moves and resizes: a control moves
    // also when something around it does.
    void watch(QWidget* widget);
    void unwatch(QWidget* widget);
    bool isWatched(QObject* object) const;

    QWidget* m_host;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    QPointer<QWidget> m_passThrough;
    std::vector<QPointer<QWidget>> m_watched;
    Side m_side = Side::below;
    bool m_edge = false;
};

} // namespace tallyfern
