#include "PopoverModalLayer.h"

#include "TallyfernColors.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include <algorithm>

namespace tallyfern {

PopoverModalLayer::PopoverModalLayer(QWidget* host, Placement placement)
    : QWidget(host)
    , m_host(host)
    , m_placement(placement)
{
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    host->installEventFilter(this);
    setGeometry(host->rect());
    raise();
}

void PopoverModalLayer::setContent(QWidget* content)
{
    if (m_content == content)
        return;
    if (m_content) {
        m_content->removeEventFilter(this);
        m_content->hide();
        m_content->deleteLater();
    }
    m_content = content;
    if (!content)
        return;
    content->setParent(this);
    content->installEventFilter(this);
    content->show();
    place();
}

QRect PopoverModalLayer::contentGeometry() const
{
    if (!m_content)
        return {};
    const QRect area = rect();
    if (m_placement == Placement::top) {
        const int width = std::min(area.width(), std::max(m_content->minimumWidth(), m_content->sizeHint().width()));
        const int height = std::min(area.height(), m_content->sizeHint().height());
        return { (area.width() - width) / 2, 0, width, height };
    }
    // A card keeps its own width; when the popover leaves less than the padding on both sides,
    // the card stays centred and the padding shrinks evenly rather than the card being cut.
    const QSize hint = m_content->sizeHint();
    const int width = hint.width();
    const int height = m_content->hasHeightForWidth() ? m_content->heightForWidth(width) : hint.height();
    return { (area.width() - width) / 2, std::max(cardPadding, (area.height() - height) / 2), width, height };
}

void PopoverModalLayer::place()
{
    if (geometry() != m_host->rect())
        setGeometry(m_host->rect());
    if (m_content)
        m_content->setGeometry(contentGeometry());
    update();
}

bool PopoverModalLayer::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_host && event->type() == QEvent::Resize)
        place();
    else if (watched == m_content && event->type() == QEvent::LayoutRequest)
        place();
    return QWidget::eventFilter(watched, event);
}

// The dimmed part answers every press itself, so the tracker under it never sees one.
void PopoverModalLayer::mousePressEvent(QMouseEvent* event)
{
    event->accept();
}

void PopoverModalLayer::mouseReleaseEvent(QMouseEvent* event)
{
    event->accept();
}

void PopoverModalLayer::mouseDoubleClickEvent(QMouseEvent* event)
{
    event->accept();
}

void PopoverModalLayer::wheelEvent(QWheelEvent* event)
{
    event->accept();
}

void PopoverModalLayer::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), QColor(0, 0, 0, qRound(0.24 * 255)));
    // A sheet's lower edge would melt into a dark tracker under it.
    if (m_placement == Placement::top && m_content && m_content->isVisible()) {
        const QRect sheet = m_content->geometry();
        painter.fillRect(QRect(sheet.left(), sheet.bottom() + 1, sheet.width(), 1), tallyfernBorder());
    }
}

} // namespace tallyfern
