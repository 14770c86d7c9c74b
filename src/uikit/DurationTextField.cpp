/*
 * A duration line edit that shrinks its font so the whole text fits the box. Each text change and
 * resize calls fitFont(), which measures the shown text (or the placeholder) against the contents
 * width and applies fittingPixelSize() to the full-size font kept in m_fullFont.
 */
#include "DurationTextField.h"

#include "TallyfernInputStyle.h"
#include "TidiesDuration.h"

#include <QFontMetricsF>
#include <QStyle>
#include <QStyleOptionFrame>

namespace tallyfern {

namespace {

// Below this the text would be harder to read than a scrolled one.
constexpr int smallestPixelSize = 11;
// The room the line edit keeps on either side of its text inside the content rectangle.
constexpr int textMargin = 2;

} // namespace

DurationTextField::DurationTextField(const QFont& font, std::function<bool()> showSeconds, QWidget* parent)
    : QLineEdit(parent)
    , m_fullFont(font)
{
    setFont(font);
    setAlignment(Qt::AlignCenter);
    setPlaceholderText(QStringLiteral("0:00"));
    setToolTip(QStringLiteral("Duration, for example 1.5, 1:30 or 90m"));
    setAccessibleName(QStringLiteral("Duration"));
    applyTallyfernInputStyle(this);
    TidiesDuration::attach(this, std::move(showSeconds));
    // Refitting on every text change lets a longer duration shrink and a shorter one grow back.
    connect(this, &QLineEdit::textChanged, this, &DurationTextField::fitFont);
}

int DurationTextField::fittingPixelSize(const QFont& font, const QString& text, int width)
{
    // Steps down one pixel at a time from the full size and returns the first size that fits. For
    // a full size of 20 with text fitting only from 17, the result is 17. When nothing above 11
    // fits, it returns 11, or the full size if smaller, and the text scrolls.
    const int full = font.pixelSize();
    QFont sized = font;
    for (int size = full; size > smallestPixelSize; --size) {
        sized.setPixelSize(size);
        if (QFontMetricsF(sized).horizontalAdvance(text) <= width)
            return size;
    }
    return std::min(full, smallestPixelSize);
}

void DurationTextField::resizeEvent(QResizeEvent* event)
{
    // The base runs first so the new width is in place before measuring.
    QLineEdit::resizeEvent(event);
    fitFont();
}

void DurationTextField::fitFont()
{
    QStyleOptionFrame option;
    initStyleOption(&option);
    const QRect content = style()->subElementRect(QStyle::SE_LineEditContents, &option, this);
    const int available = content.width() - 2 * textMargin;
    // Before the first layout the width can be zero or less; the font is left as it is.
    if (available <= 0)
        return;
    // The placeholder is measured when the field is empty, so "0:00" fits too.
    const QString shown = text().isEmpty() ? placeholderText() : text();
    // Always fitted from the full font, so shrinking is undone when the text gets shorter.
    QFont fitted = m_fullFont;
    fitted.setPixelSize(fittingPixelSize(m_fullFont, shown, available));
    if (fitted != font())
        setFont(fitted);
}

} // namespace tallyfern
