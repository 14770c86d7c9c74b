/*
 * Lays the text out with QTextLayout at the given width with word wrap, then counts the lines.
 * When there are too many, it keeps the text before the last allowed line and elides the remainder
 * into that line.
 */
#include "TextLines.h"

#include <QFontMetrics>
#include <QTextLayout>
#include <QTextOption>

namespace tallyfern {

std::optional<QString> cutToLines(const QString& text, const QFont& font, int width, int lines)
{
    // A line break of the text is one of the layout's as well.
    QString laidOut = text;
    // Replaces one character with one character, so positions in laidOut are the same as positions
    // in text.
    laidOut.replace(u'\n', QChar::LineSeparator);
    QTextLayout layout(laidOut, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WordWrap);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine())
        line.setLineWidth(width);
    layout.endLayout();
    if (layout.lineCount() <= lines)
        return std::nullopt;
    const int lastStart = layout.lineAt(lines - 1).textStart();
    // simplified turns the rest's line breaks and runs of spaces into single spaces, so the elided
    // tail is one line.
    const QString rest = text.mid(lastStart).simplified();
    return text.left(lastStart) + QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

} // namespace tallyfern
