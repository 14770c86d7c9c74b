#pragma once

#include <QPointer>
#include <QWidget>

namespace tallyfern {

// A panel that opens inside a window, over its content and next to a control of it, the way a
// small popover does: the content sits below (or above) its anchor, held inside the host with a
// margin, and moves along when the host, the anchor or the content changes size. A click
// anywhere outside the content, or Escape inside it, asks the owner to close it through
// `dismissRequested`; the click does not reach what lies under it. The overlay closes only when
// its owner hides or destroys it.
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

private:
    void place();

    QWidget* m_host;
    QPointer<QWidget> m_content;
    QPointer<QWidget> m_anchor;
    Side m_side = Side::below;
};

} // namespace tallyfern
