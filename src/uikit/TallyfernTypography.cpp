/*
 * Builds each named font once, in a function-local static, from the application's font at a fixed
 * pixel size and weight. The duration fonts go through equalDigitFont, which measures digit
 * advances and falls back to other families, then to the system's fixed font. A font is fixed at
 * its first call, so a later change of the application's font does not reach fonts already made.
 */
#include "TallyfernTypography.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>

namespace tallyfern {

namespace {

// Starts from a copy of the application object's font, so its family and other settings carry
// over. The pixel size set here replaces any point size.
QFont applicationFont(int pixelSize, QFont::Weight weight)
{
    QFont font = QGuiApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// The application's font when its digits are of equal advance; otherwise the first family that
// has such digits, at the same size and weight. Fixed-pitch is the last resort: its digits always
// line up, only its letters look out of place.
QFont equalDigitFont(int pixelSize, QFont::Weight weight)
{
    const QFont preferred = applicationFont(pixelSize, weight);
    if (TallyfernTypography::hasEqualDigitAdvances(preferred))
        return preferred;
    // Families are tried in this order, and the first one that is installed and has equal digits
    // wins.
    for (const QString& family :
        { QStringLiteral("DejaVu Sans"), QStringLiteral("Noto Sans"), QStringLiteral("Liberation Sans") }) {
        QFont candidate = preferred;
        candidate.setFamilies({ family });
        // A family the system lacks is silently substituted by another; only the real one counts.
        if (QFontInfo(candidate).family() == family && TallyfernTypography::hasEqualDigitAdvances(candidate))
            return candidate;
    }
    // Returned without measuring its digits; only its size and weight are set to match the
    // caller's.
    QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    fixed.setPixelSize(pixelSize);
    fixed.setWeight(weight);
    return fixed;
}

} // namespace

const QFont& TallyfernTypography::dateHeader()
{
    // A local static is initialised once, on the first call, and the same object is returned from
    // then on.
    static const QFont font = applicationFont(15, QFont::DemiBold);
    return font;
}

const QFont& TallyfernTypography::dayLabel()
{
    static const QFont font = applicationFont(12, QFont::DemiBold);
    return font;
}

const QFont& TallyfernTypography::entryTitle()
{
    static const QFont font = applicationFont(13, QFont::DemiBold);
    return font;
}

const QFont& TallyfernTypography::entryMetadata()
{
    static const QFont font = applicationFont(11, QFont::Normal);
    return font;
}

const QFont& TallyfernTypography::entryNote()
{
    static const QFont font = applicationFont(11, QFont::Normal);
    return font;
}

const QFont& TallyfernTypography::dayDuration()
{
    // dayDuration and footerDuration ask for the same size and weight, but each runs its own
    // search and keeps its own font.
    static const QFont font = equalDigitFont(11, QFont::Medium);
    return font;
}

const QFont& TallyfernTypography::entryDuration()
{
    static const QFont font = equalDigitFont(17, QFont::Medium);
    return font;
}

const QFont& TallyfernTypography::footerDuration()
{
    static const QFont font = equalDigitFont(11, QFont::Medium);
    return font;
}

const QFont& TallyfernTypography::composerDuration()
{
    static const QFont font = equalDigitFont(22, QFont::DemiBold);
    return font;
}

const QFont& TallyfernTypography::editorDuration()
{
    static const QFont font = equalDigitFont(18, QFont::DemiBold);
    return font;
}

const QFont& TallyfernTypography::formBody()
{
    static const QFont font = applicationFont(13, QFont::Normal);
    return font;
}

const QFont& TallyfernTypography::optionTitle()
{
    static const QFont font = applicationFont(12, QFont::Medium);
    return font;
}

const QFont& TallyfernTypography::caption()
{
    static const QFont font = applicationFont(11, QFont::Normal);
    return font;
}

const QFont& TallyfernTypography::fieldCaption()
{
    static const QFont font = applicationFont(11, QFont::Medium);
    return font;
}

const QFont& TallyfernTypography::callout()
{
    static const QFont font = applicationFont(12, QFont::Normal);
    return font;
}

// Measures each of '1' to '9' against '0' and stops at the first that differs. For example, all
// ten at 7.0 px give true, while a proportional '1' at 5.2 px gives false.
bool TallyfernTypography::hasEqualDigitAdvances(const QFont& font)
{
    const QFontMetricsF metrics(font);
    const qreal zero = metrics.horizontalAdvance(QLatin1Char('0'));
    for (char digit = '1'; digit <= '9'; ++digit) {
        if (!qFuzzyCompare(metrics.horizontalAdvance(QLatin1Char(digit)), zero))
            return false;
    }
    // Reached only when all nine digits matched the zero.
    return true;
}

} // namespace tallyfern
