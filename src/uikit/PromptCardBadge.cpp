/*
 * Paints a fixed-size circular badge: a disc of the tint at 10 % opacity, with the symbol in the
 * full tint centred on it. The tint function is called at each paint, and every DesktopAppearance
 * change repaints the badge.
 */
#include "PromptCardBadge.h"

#include "DesktopAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QPainter>

namespace tallyfern {

PromptCardBadge::PromptCardBadge(const QString& symbol, QColor (*tint)(), QWidget* parent)
    : QWidget(parent)
    , m_symbol(symbol)
    , m_tint(tint)
{
    setFixedSize(diameter, diameter);
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void PromptCardBadge::paintEvent(QPaintEvent*)
{
    const QColor colour = m_tint();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(withOpacity(colour, 0.1));
    painter.drawEllipse(QRectF(rect()));
    const QPixmap symbol = SymbolImage::pixmap(m_symbol, colour, symbolSize, devicePixelRatioF());
    // The symbol is inset by (38 − 16) / 2 = 11 pixels on each axis.
    const int offset = (diameter - symbolSize) / 2;
    painter.drawPixmap(offset, offset, symbol);
}

} // namespace tallyfern
