/*
 * Lays out and paints one decision row, whose title and optional detail wrap to the row's width
 * minus both side insets. heightForWidth adds the measured text heights to the insets, and both
 * size hints ask it at the panel width. paintEvent draws into the same rectangles, so the painted
 * text fills exactly the space the layout reserved. The setters re-measure and repaint only when
 * the text actually changes.
 */
#include "IdleDecisionRowButton.h"

#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QFontMetrics>
#include <QPainter>

namespace tallyfern {

namespace {

constexpr int textFlags = Qt::AlignLeading | Qt::AlignTop | Qt::TextWordWrap;
// The width the row is laid out at when nothing says otherwise: the idle panel's.
constexpr int naturalWidth = 432;

int wrappedHeight(const QFont& font, const QString& text, int width)
{
    // A very tall rectangle lets the text wrap freely, so only the width limits it; a width below
    // 1 is raised to 1 so that a row too narrow for its insets still measures.
    return QFontMetrics(font).boundingRect(QRect(0, 0, std::max(width, 1), 100000), textFlags, text).height();
}

} // namespace

IdleDecisionRowButton::IdleDecisionRowButton(QWidget* parent)
    : QAbstractButton(parent)
{
    setFocusPolicy(Qt::NoFocus);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // Lets layouts ask heightForWidth, so a narrower row grows taller as its text wraps onto more
    // lines.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setAttribute(Qt::WA_Hover);
}

void IdleDecisionRowButton::setTitle(const QString& title)
{
    if (m_title == title)
        return;
    m_title = title;
    setAccessibleName(title);
    updateGeometry();
    update();
}

void IdleDecisionRowButton::setDetail(const QString& detail)
{
    if (m_detail == detail)
        return;
    m_detail = detail;
    setAccessibleDescription(detail);
    updateGeometry();
    update();
}

int IdleDecisionRowButton::titleHeight(int textWidth) const
{
    return wrappedHeight(TallyfernTypography::entryTitle(), m_title, textWidth);
}

int IdleDecisionRowButton::detailHeight(int textWidth) const
{
    return m_detail.isEmpty() ? 0 : wrappedHeight(TallyfernTypography::callout(), m_detail, textWidth);
}

int IdleDecisionRowButton::heightForWidth(int width) const
{
    const int textWidth = width - 2 * sideInset;
    const int detail = detailHeight(textWidth);
    // For example, a title 20 tall and a detail 36 tall give 16 + 20 + 4 + 36 + 16 = 92; with no
    // detail the spacing goes too, giving 16 + 20 + 16 = 52.
    return verticalInset + titleHeight(textWidth) + (detail > 0 ? lineSpacing + detail : 0) + verticalInset;
}

QSize IdleDecisionRowButton::sizeHint() const
{
    return { naturalWidth, heightForWidth(naturalWidth) };
}

QSize IdleDecisionRowButton::minimumSizeHint() const
{
    // The row may shrink in width down to its two side insets, but its minimum height stays the
    // one measured at the natural width.
    return { 2 * sideInset, heightForWidth(naturalWidth) };
}

void IdleDecisionRowButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernPanel());
    // The tint is translucent: over the panel colour it reads the same on light and dark.
    if (isDown())
        painter.fillRect(rect(), tallyfernSelectionTint());

    const int textWidth = width() - 2 * sideInset;
    const int titleTall = titleHeight(textWidth);
    painter.setFont(TallyfernTypography::entryTitle());
    painter.setPen(isEnabled() ? tallyfernLabel() : tallyfernSecondaryLabel());
    painter.drawText(QRect(sideInset, verticalInset, textWidth, titleTall), textFlags, m_title);
    if (m_detail.isEmpty())
        return;
    const int top = verticalInset + titleTall + lineSpacing;
    painter.setFont(TallyfernTypography::callout());
    painter.setPen(tallyfernSecondaryLabel());
    painter.drawText(QRect(sideInset, top, textWidth, detailHeight(textWidth)), textFlags, m_detail);
}

} // namespace tallyfern
