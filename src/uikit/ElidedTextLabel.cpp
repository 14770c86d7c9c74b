#include "ElidedTextLabel.h"

#include <QEvent>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>
#include <QTextDocument>
#include <QTextLayout>

#include <algorithm>

namespace tallyfern {

namespace {

// The text as one paragraph whose line breaks QTextLayout honours.
QString withLineSeparators(QString text)
{
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    return text;
}

// Line separators count as space.
QString withoutTrailingSpace(QString text)
{
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    return text;
}

QString withoutLineBreaks(QString text)
{
    text.replace(QChar::LineSeparator, QLatin1Char(' '));
    return text.simplified();
}

} // namespace

ElidedTextLabel::ElidedTextLabel(int maximumLines, QWidget* parent)
    : QWidget(parent)
    , m_maximumLines(std::max(1, maximumLines))
{
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void ElidedTextLabel::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    setAccessibleName(withoutLineBreaks(withLineSeparators(text)));
    relayout();
    updateGeometry();
}

QSize ElidedTextLabel::sizeHint() const
{
    // As wide as the longest line of the text would like, as high as the lines it then needs.
    const QFontMetrics metrics(font());
    int width = 0;
    for (const QString& line : withLineSeparators(m_text).split(QChar::LineSeparator))
        width = std::max(width, metrics.horizontalAdvance(line));
    width = std::max(width, 1);
    return { width, heightForWidth(width) };
}

QSize ElidedTextLabel::minimumSizeHint() const
{
    // Narrow enough that a long text never widens the row; the ellipsis takes what is left out.
    const QFontMetrics metrics(font());
    const int width = metrics.horizontalAdvance(QStringLiteral("W…"));
    return { width, metrics.lineSpacing() };
}

int ElidedTextLabel::heightForWidth(int width) const
{
    const QFontMetrics metrics(font());
    const qsizetype count = std::max<qsizetype>(1, linesFor(width).lines.size());
    return int(count) * metrics.lineSpacing();
}

ElidedTextLabel::Lines ElidedTextLabel::linesFor(int width) const
{
    Lines result;
    if (m_text.isEmpty() || width <= 0)
        return result;

    const QString text = withoutTrailingSpace(withLineSeparators(m_text));
    QTextLayout layout(text, font());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    qsizetype lastStart = 0;
    bool leftOver = false;
    for (;;) {
        QTextLine line = layout.createLine();
        if (!line.isValid())
            break;
        if (result.lines.size() == m_maximumLines) {
            leftOver = true;
            break;
        }
        line.setLineWidth(width);
        lastStart = line.textStart();
        result.lines.append(withoutTrailingSpace(text.mid(line.textStart(), line.textLength())));
    }
    layout.endLayout();

    if (leftOver) {
        // The last line runs on to its end (the next line break or the end of the text) and is cut
        // to the width; it ends in an ellipsis even when that cut leaves it whole.
        const QFontMetrics metrics(font());
        QString last = text.mid(lastStart);
        if (const qsizetype lineBreak = last.indexOf(QChar::LineSeparator); lineBreak >= 0)
            last.truncate(lineBreak);
        last = withoutTrailingSpace(last);
        QString shown = metrics.elidedText(last, Qt::ElideRight, width);
        if (shown == last)
            shown = metrics.elidedText(last + QChar(0x2026), Qt::ElideRight, width);
        result.lines.back() = shown;
        result.elided = true;
    }
    return result;
}

void ElidedTextLabel::relayout()
{
    Lines laidOut = linesFor(width());
    const bool elidedBefore = m_elided;
    m_lines = std::move(laidOut.lines);
    m_elided = laidOut.elided;
    if (m_elided)
        // Escaped and marked as rich text, so that it always shows as written, line breaks included.
        setToolTip(Qt::convertFromPlainText(m_text));
    else if (elidedBefore)
        setToolTip({});
    update();
}

void ElidedTextLabel::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setPen(palette().color(foregroundRole()));
    const QFontMetrics metrics(font());
    const Qt::Alignment alignment = QStyle::visualAlignment(layoutDirection(), Qt::AlignLeft) | Qt::AlignTop;
    int top = 0;
    for (const QString& line : std::as_const(m_lines)) {
        painter.drawText(QRect(0, top, width(), metrics.lineSpacing()), int(alignment) | Qt::TextSingleLine, line);
        top += metrics.lineSpacing();
    }
}

void ElidedTextLabel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    relayout();
}

void ElidedTextLabel::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange) {
        relayout();
        updateGeometry();
    }
}

} // namespace tallyfern
