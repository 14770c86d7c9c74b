/*
 * Sizes and paints one row of the picker's box as a button: a symbol at the left, the title with
 * an optional subtitle beside it, and a chevron at the right. setTexts and setOpen store the state
 * and repaint only on a change; setTexts asks for new geometry only when the subtitle appears or
 * goes. sizeHint and paintEvent use the same constants, so chromeWidth matches the room paint
 * leaves around the texts. Colours are read at each paint, and the row repaints on every
 * DesktopAppearance change.
 */
#include "ProjectTaskPickerSelector.h"

#include "TallyfernTypography.h"

#include "DesktopAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QFontMetrics>
#include <QPainter>

namespace tallyfern {

namespace {

// Row geometry in pixels. chromeWidth adds up to 11 + 18 + 10 + 10 + 10 + 11 = 70 pixels around
// the texts.
constexpr int horizontalPadding = 11;
constexpr int iconFrameWidth = 18;
constexpr int symbolSize = 16;
constexpr int spacing = 10;
constexpr int lineSpacing = 2;
constexpr int chevronSize = 10;
constexpr int heightWithSubtitle = 50;
constexpr int heightWithoutSubtitle = 42;
constexpr qreal disabledOpacity = 0.45;
constexpr qreal focusRadius = 7;
const QString chevronSymbol = QStringLiteral("chevron.down");

// The text's width at most `width`, cut with "…" only when it does not fit.
QString fitted(const QString& text, const QFontMetrics& metrics, int width)
{
    return metrics.horizontalAdvance(text) <= width ? text : metrics.elidedText(text, Qt::ElideRight, width);
}

// The room the row takes besides its texts.
constexpr int chromeWidth = horizontalPadding + iconFrameWidth + spacing + spacing + chevronSize + horizontalPadding;

} // namespace

ProjectTaskPickerSelector::ProjectTaskPickerSelector(const QString& symbol, QWidget* parent)
    : QAbstractButton(parent)
    , m_symbol(symbol)
{
    // Tab focus only, so the keyboard can reach the row but a click leaves the focus where it was.
    setFocusPolicy(Qt::TabFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void ProjectTaskPickerSelector::setTexts(const QString& title, const std::optional<QString>& subtitle)
{
    if (m_title == title && m_subtitle == subtitle)
        return;
    // The subtitle's presence is compared before it is overwritten, since only its appearing or
    // going changes the height.
    const bool heightChanges = m_subtitle.has_value() != subtitle.has_value();
    m_title = title;
    m_subtitle = subtitle;
    // The shown title is the row's value for assistive tools; its name is the field's.
    setAccessibleDescription(subtitle && !subtitle->isEmpty() ? title + QStringLiteral(", ") + *subtitle : title);
    if (heightChanges)
        updateGeometry();
    update();
}

void ProjectTaskPickerSelector::setOpen(bool open)
{
    if (m_open == open)
        return;
    m_open = open;
    update();
}

QSize ProjectTaskPickerSelector::sizeHint() const
{
    const QFontMetrics title(TallyfernTypography::formBody());
    const QFontMetrics subtitle(TallyfernTypography::caption());
    int textWidth = title.horizontalAdvance(m_title);
    int textHeight = title.height();
    if (m_subtitle) {
        textWidth = qMax(textWidth, subtitle.horizontalAdvance(*m_subtitle));
        textHeight += lineSpacing + subtitle.height();
    }
    const int minimumHeight = m_subtitle ? heightWithSubtitle : heightWithoutSubtitle;
    // The height is the larger of the fixed minimum and the text block plus 8. For example, 17 + 2
    // + 14 + 8 = 41 for a row with a subtitle, below 50, so the hint is 50.
    return { chromeWidth + textWidth, qMax(minimumHeight, textHeight + 8) };
}

QSize ProjectTaskPickerSelector::minimumSizeHint() const
{
    const QFontMetrics title(TallyfernTypography::formBody());
    // The minimum width is the chrome plus one "…", so the row can shrink until only the ellipsis
    // is left of the title; the height stays that of sizeHint.
    return { chromeWidth + title.horizontalAdvance(QStringLiteral("…")), sizeHint().height() };
}

void ProjectTaskPickerSelector::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // The opacity applies to everything painted after it, the focus ring included.
    if (!isEnabled())
        painter.setOpacity(disabledOpacity);
    if (hasFocus()) {
        // Reached by the keyboard only: a click does not take the focus.
        painter.setPen(QPen(withOpacity(tallyfernViolet(), 0.6), 1.5));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(QRectF(rect()).adjusted(3, 3, -3, -3), focusRadius, focusRadius);
    }

    const qreal dpr = devicePixelRatioF();
    const QColor secondary = tallyfernSecondaryLabel();
    const QPixmap icon = SymbolImage::pixmap(m_symbol, m_open ? tallyfernViolet() : secondary, symbolSize, dpr);
    painter.drawPixmap(
        QPointF(horizontalPadding + (iconFrameWidth - symbolSize) / 2.0, (height() - symbolSize) / 2.0), icon);

    const int textLeft = horizontalPadding + iconFrameWidth + spacing;
    const int chevronLeft = width() - horizontalPadding - chevronSize;
    // The text gets the room between the icon frame and the chevron, less one spacing; a very
    // narrow row clamps it to 0.
    const int textWidth = qMax(0, chevronLeft - spacing - textLeft);
    const QFontMetrics titleMetrics(TallyfernTypography::formBody());
    const QFontMetrics subtitleMetrics(TallyfernTypography::caption());
    const int blockHeight = titleMetrics.height() + (m_subtitle ? lineSpacing + subtitleMetrics.height() : 0);
    // The title block, with or without its subtitle line, is centred vertically in the row.
    int top = (height() - blockHeight) / 2;
    const int flags = Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine;
    painter.setFont(TallyfernTypography::formBody());
    painter.setPen(tallyfernLabel());
    painter.drawText(
        QRect(textLeft, top, textWidth, titleMetrics.height()), flags, fitted(m_title, titleMetrics, textWidth));
    if (m_subtitle) {
        top += titleMetrics.height() + lineSpacing;
        painter.setFont(TallyfernTypography::caption());
        painter.setPen(secondary);
        painter.drawText(QRect(textLeft, top, textWidth, subtitleMetrics.height()), flags,
            fitted(*m_subtitle, subtitleMetrics, textWidth));
    }

    const QPixmap chevron = SymbolImage::pixmap(chevronSymbol, secondary, chevronSize, dpr);
    // The painter moves to the chevron's centre, so the 180-degree turn while open flips it in
    // place to point up; the pixmap is then drawn half its size back from that centre.
    painter.translate(chevronLeft + chevronSize / 2.0, height() / 2.0);
    if (m_open)
        painter.rotate(180);
    painter.drawPixmap(QPointF(-chevronSize / 2.0, -chevronSize / 2.0), chevron);
}

} // namespace tallyfern
