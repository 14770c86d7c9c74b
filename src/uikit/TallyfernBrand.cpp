/*
 * Draws the product signature by hand: the mark image scaled into a fixed frame with its
 * proportions kept, then the name in a bold 20-pixel font. sizeHint and paintEvent share one
 * layout rule. With a mark, the name starts after the frame width plus the spacing; without one,
 * it starts at 0 and the width is the name's alone. The mark is read once, in the constructor, and
 * never reloaded.
 */
#include "TallyfernBrand.h"

#include <QFontMetrics>
#include <QPainter>

#include <algorithm>

namespace tallyfern {

namespace {

const QString productName = QStringLiteral("Tallyfern");

QFont nameFont(QFont font)
{
    font.setPixelSize(20);
    font.setBold(true);
    return font;
}

// The largest rectangle of the image's proportions that fits the frame, centred in it.
QRectF fitted(const QSizeF& image, const QRectF& frame)
{
    // For example, a 64 × 64 mark in a 22 × 32 frame scales to 22 × 22 and sits 5 pixels below the
    // frame's top.
    const QSizeF size = image.scaled(frame.size(), Qt::KeepAspectRatio);
    return { frame.x() + (frame.width() - size.width()) / 2, frame.y() + (frame.height() - size.height()) / 2,
        size.width(), size.height() };
}

} // namespace

TallyfernBrand::TallyfernBrand(QWidget* parent)
    : TallyfernBrand(defaultMarkPath, parent)
{ }

TallyfernBrand::TallyfernBrand(const QString& markPath, QWidget* parent)
    : QWidget(parent)
    , m_mark(markPath)
{
    // The font is set in the constructor, before anything measures it, since sizeHint reads
    // font().
    setFont(nameFont(font()));
    setAccessibleName(productName);
    // A fixed policy keeps the widget at its hinted size in any layout.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize TallyfernBrand::sizeHint() const
{
    const QFontMetrics metrics(font());
    const int nameWidth = metrics.horizontalAdvance(productName);
    if (!hasMark())
        return { nameWidth, metrics.height() };
    return { markFrame.width() + spacing + nameWidth, std::max(markFrame.height(), metrics.height()) };
}

void TallyfernBrand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    int nameLeft = 0;
    if (hasMark()) {
        // Integer division centres the frame, so a height of 40 puts its top at (40 − 32) / 2 = 4.
        const QRectF frame(0, (height() - markFrame.height()) / 2, markFrame.width(), markFrame.height());
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.drawImage(fitted(m_mark.size(), frame), m_mark);
        nameLeft = markFrame.width() + spacing;
    }
    // The name uses the palette's foreground colour, so it follows whatever palette the widget
    // inherits.
    painter.setPen(palette().color(foregroundRole()));
    painter.drawText(QRect(nameLeft, 0, width() - nameLeft, height()), Qt::AlignLeft | Qt::AlignVCenter, productName);
}

} // namespace tallyfern
