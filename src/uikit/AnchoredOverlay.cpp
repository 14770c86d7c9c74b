/*
 * Lays a content widget over its host window and keeps it next to an anchor control, asking its
 * owner to close it when the user presses outside it or presses Escape. Every change (new content,
 * anchor, pass-through control, or a move or resize of anything watched) goes through place(),
 * which resizes the overlay to the host, asks contentGeometry() where the content belongs and
 * rebuilds the mouse mask. Event filters on the host, on the content and on the ancestor chains of
 * the anchor and the pass-through control are what call place() again. The overlay accepts the
 * pointer presses, releases and wheel turns that reach it, so they do not fall through to the
 * host; only the masked-out pass-through area lets them through.
 */
#include "AnchoredOverlay.h"

#include "TallyfernColors.h"

#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace tallyfern {

// Filtering the host from the start keeps the overlay sized to it even while hidden; open() shows
// it.
AnchoredOverlay::AnchoredOverlay(QWidget* host)
    : QWidget(host)
    , m_host(host)
{
    // Transparent: only the content draws.
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    // The overlay takes no focus itself: Escape reaches keyPressEvent only when the focused
    // content leaves the key unaccepted and it propagates up.
    setFocusPolicy(Qt::NoFocus);
    hide();
    host->installEventFilter(this);
}

void AnchoredOverlay::setContent(QWidget* content)
{
    // Setting the same content again does nothing.
    if (m_content == content)
        return;
    if (m_content)
        m_content->removeEventFilter(this);
    m_content = content;
    // A null content leaves the overlay empty; the old content's filter is already gone.
    if (!content)
        return;
    // As a child of the overlay, which sits at the host's origin, the content's geometry is in the
    // same coordinates that contentGeometry() computes in the host.
    content->setParent(this);
    // Needed for LayoutRequest, which makes place() follow a change of the content's size hint.
    content->installEventFilter(this);
    content->show();
    place();
}

void AnchoredOverlay::setAnchor(QWidget* anchor, Side side)
{
    // The old anchor's chain is unwatched first, so setting the same anchor again leaves its
    // entries counted once.
    unwatch(m_anchor);
    m_anchor = anchor;
    m_side = side;
    watch(anchor);
    place();
}

void AnchoredOverlay::setPassThrough(QWidget* widget)
{
    unwatch(m_passThrough);
    m_passThrough = widget;
    watch(widget);
    place();
}

// Stops below the host, or at the top-level window when the widget is not inside the host, and
// records one entry per widget per call, so shared ancestors appear once for each caller.
void AnchoredOverlay::watch(QWidget* widget)
{
    for (QWidget* each = widget; each && each != m_host && each != this; each = each->parentWidget()) {
        each->installEventFilter(this);
        m_watched.emplace_back(each);
    }
}

// Removes one entry per ancestor. For example, if anchor A and pass-through P share parent R,
// m_watched holds R twice; unwatching A drops one R and R keeps its filter for P.
void AnchoredOverlay::unwatch(QWidget* widget)
{
    for (QWidget* each = widget; each && each != m_host && each != this; each = each->parentWidget()) {
        // Once for each watch: the anchor and the pass-through control may share ancestors.
        const auto found = std::find(m_watched.begin(), m_watched.end(), each);
        if (found == m_watched.end())
            continue;
        m_watched.erase(found);
        // The content's filter serves its LayoutRequest too, so it survives losing its last watch
        // entry.
        if (!isWatched(each) && each != m_content)
            each->removeEventFilter(this);
    }
}

bool AnchoredOverlay::isWatched(QObject* object) const
{
    return std::find(m_watched.begin(), m_watched.end(), object) != m_watched.end();
}

void AnchoredOverlay::setContentShadow(bool shown)
{
    if (!m_content)
        return;
    if (!shown) {
        m_content->setGraphicsEffect(nullptr);
        return;
    }
    // Parented to the content, so the effect goes with it; the alpha is qRound(45.9) = 46.
    auto* shadow = new QGraphicsDropShadowEffect(m_content);
    shadow->setColor(QColor(0, 0, 0, qRound(0.18 * 255)));
    shadow->setBlurRadius(24);
    shadow->setOffset(0, 6);
    m_content->setGraphicsEffect(shadow);
}

void AnchoredOverlay::setContentEdge(bool shown)
{
    m_edge = shown;
    update();
}

void AnchoredOverlay::paintEvent(QPaintEvent*)
{
    if (!m_edge || !m_content)
        return;
    // Drawn under the content, one pixel outside it.
    QPainter painter(this);
    painter.setPen(QPen(tallyfernBorder(), 1));
    painter.setBrush(Qt::NoBrush);
    // The half pixel puts the one-pixel pen just outside the content: a content left edge at x=100
    // becomes 99.5, so the line fills column 99.
    painter.drawRect(QRectF(m_content->geometry()).adjusted(-0.5, -0.5, 0.5, 0.5));
}

void AnchoredOverlay::open()
{
    // Placing before showing gives the first frame the right geometry; raise() stacks the overlay
    // above the host's other children.
    place();
    show();
    raise();
}

QRect AnchoredOverlay::contentGeometry() const
{
    if (!m_content)
        return {};
    // For a 400×300 host, the area is (8,8) to 384×284.
    const QRect area = m_host->rect().adjusted(margin, margin, -margin, -margin);
    // A fixed size is a minimum size too.
    const QSize wanted
        = m_content->sizeHint().expandedTo(m_content->minimumSizeHint()).expandedTo(m_content->minimumSize());
    // A content wanting 500 in that area gets 384. The height is not capped to the area, so a tall
    // content can overflow it.
    const int width = std::min(wanted.width(), std::max(area.width(), 0));
    const int height = std::max(m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : wanted.height(),
        m_content->minimumHeight());

    if (!m_anchor || !m_anchor->isVisible()) {
        // A 200×100 content in that area goes to (8+92, 8+92) = (100,100).
        const QRect centred(
            area.left() + (area.width() - width) / 2, area.top() + (area.height() - height) / 2, width, height);
        return centred;
    }
    // QRect::bottom() is top+height−1, hence the +1. An anchor at top 40 and 24 high has bottom
    // 63, so belowTop = 64+6 = 70.
    const QRect anchor(m_anchor->mapTo(m_host, QPoint(0, 0)), m_anchor->size());
    const int belowTop = anchor.bottom() + 1 + gap;
    const int aboveTop = anchor.top() - gap - height;
    // With the 300-high host, area.bottom()+1 is 292; a 100-high content below that anchor ends at
    // 170, so it fits.
    const bool fitsBelow = belowTop + height <= area.bottom() + 1;
    const bool fitsAbove = aboveTop >= area.top();
    int top = 0;
    // The preferred side wins when it fits, and also when the other side does not fit either.
    if (m_side == Side::below)
        top = fitsBelow || !fitsAbove ? belowTop : aboveTop;
    else
        top = fitsAbove || !fitsBelow ? aboveTop : belowTop;
    // Neither side has room: as near as the host allows, inside it.
    top = std::clamp(top, area.top(), std::max(area.top(), area.bottom() + 1 - height));
    // Left follows the anchor's left edge, pulled in so the right edge stays inside. An anchor at
    // x=350 with a 200-wide content and area right 391 gives max(8, 192), so the content sits at
    // x=192. The max keeps clamp's bounds ordered when the content is wider than the area.
    const int left = std::clamp(anchor.left(), area.left(), std::max(area.left(), area.right() + 1 - width));
    return QRect(left, top, width, height);
}

void AnchoredOverlay::place()
{
    // The overlay always matches the host rect, starting at (0,0).
    setGeometry(m_host->rect());
    const QRect content = contentGeometry();
    if (m_content)
        m_content->setGeometry(content);
    // A pass-through control outside the host, or hidden, gets no hole.
    if (m_passThrough && m_passThrough->isVisible() && m_host->isAncestorOf(m_passThrough)) {
        // The content stays on top where the two meet.
        const QRect through(m_passThrough->mapTo(m_host, QPoint(0, 0)), m_passThrough->size());
        // Outside the mask, the overlay takes no pointer events, so they reach the control
        // beneath. The content's rectangle is added back where the two overlap.
        setMask(QRegion(rect()) - (QRegion(through) - QRegion(content)));
    } else {
        clearMask();
    }
}

// The host's resize and the content's layout request re-place even while hidden; moves of watched
// ancestors do so only while shown. The base returns false, so every event continues to its
// target.
bool AnchoredOverlay::eventFilter(QObject* watched, QEvent* event)
{
    const QEvent::Type type = event->type();
    if (watched == m_host && type == QEvent::Resize)
        place();
    else if (watched == m_content && type == QEvent::LayoutRequest)
        place();
    else if ((type == QEvent::Move || type == QEvent::Resize) && isVisible() && isWatched(watched))
        place();
    return QWidget::eventFilter(watched, event);
}

void AnchoredOverlay::mousePressEvent(QMouseEvent* event)
{
    // Accepted presses do not propagate up to the host.
    event->accept();
    // A press on a part of the content that takes no clicks (a label, its padding) comes up here
    // too: it is inside.
    if (m_content && m_content->isVisible() && m_content->geometry().contains(event->position().toPoint()))
        return;
    emit dismissRequested();
}

// Accepted, like the press, so the release does not reach the host either.
void AnchoredOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void AnchoredOverlay::wheelEvent(QWheelEvent* event)
{
    // Unhandled wheel turns over the content or the backdrop stop here, so the host does not
    // scroll.
    event->accept();
}

void AnchoredOverlay::keyPressEvent(QKeyEvent* event)
{
    // The keypad flag is ignored; Escape with any other modifier, and every other key, goes on to
    // the host through the base class.
    if (event->key() == Qt::Key_Escape && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        event->accept();
        emit dismissRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace tallyfern
