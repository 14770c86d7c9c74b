/*
 * Gives forms a fixed-width surface whose height comes from its column. The column has no margins
 * or spacing, so each row sets its own insets.
 */
#include "FormPanel.h"

#include "TallyfernColors.h"

#include <QPainter>
#include <QVBoxLayout>

namespace tallyfern {

FormPanel::FormPanel(int width, QWidget* parent)
    : QWidget(parent)
    , m_width(width)
    , m_column(new QVBoxLayout(this))
{
    setFixedWidth(width);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
}

QSize FormPanel::sizeHint() const
{
    // A subclass with height-for-width is asked at the fixed width; otherwise the layout's total
    // hint is used.
    const int height = hasHeightForWidth() ? heightForWidth(m_width) : m_column->totalSizeHint().height();
    return { m_width, height };
}

QSize FormPanel::minimumSizeHint() const
{
    // Matches sizeHint, so layouts never squeeze the panel below its content.
    return sizeHint();
}

void FormPanel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernPanel());
}

} // namespace tallyfern
