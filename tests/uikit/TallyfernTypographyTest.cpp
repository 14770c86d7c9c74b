/*
 * Checks each text style's pixel size and weight, that the text fonts use the application font's
 * family and that the duration fonts give every digit the same advance.
 */
#include "TallyfernTypography.h"

#include <QFontMetricsF>
#include <QGuiApplication>

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(TallyfernTypography, EachFontHasItsPixelSizeAndWeight)
{
    struct Case {
        const char* name;
        const QFont& font;
        int pixelSize;
        QFont::Weight weight;
    };
    const Case cases[] = {
        { "dateHeader", TallyfernTypography::dateHeader(), 15, QFont::DemiBold },
        { "dayLabel", TallyfernTypography::dayLabel(), 12, QFont::DemiBold },
        { "entryTitle", TallyfernTypography::entryTitle(), 13, QFont::DemiBold },
        { "entryMetadata", TallyfernTypography::entryMetadata(), 11, QFont::Normal },
        { "entryNote", TallyfernTypography::entryNote(), 11, QFont::Normal },
        { "dayDuration", TallyfernTypography::dayDuration(), 11, QFont::Medium },
        { "entryDuration", TallyfernTypography::entryDuration(), 17, QFont::Medium },
        { "footerDuration", TallyfernTypography::footerDuration(), 11, QFont::Medium },
        { "composerDuration", TallyfernTypography::composerDuration(), 22, QFont::DemiBold },
        { "editorDuration", TallyfernTypography::editorDuration(), 18, QFont::DemiBold },
    };
    // pixelSize() is -1 for a font sized in points, so these checks also require every font to be
    // sized in pixels.
    for (const Case& c : cases) {
        EXPECT_EQ(c.font.pixelSize(), c.pixelSize) << c.name;
        EXPECT_EQ(c.font.weight(), c.weight) << c.name;
    }
    // The text fonts are the application's own.
    EXPECT_EQ(TallyfernTypography::entryTitle().family(), QGuiApplication::font().family());
    // Compares the whole QFont, so metadata and notes must match in every attribute, not just size
    // and weight.
    EXPECT_EQ(TallyfernTypography::entryMetadata(), TallyfernTypography::entryNote());
}

TEST(TallyfernTypography, DurationDigitsAllTakeTheSameWidth)
{
    for (const QFont* font : { &TallyfernTypography::dayDuration(), &TallyfernTypography::entryDuration(),
             &TallyfernTypography::footerDuration(), &TallyfernTypography::composerDuration(),
             &TallyfernTypography::editorDuration() }) {
        // The font description from toString() identifies which font failed.
        EXPECT_TRUE(TallyfernTypography::hasEqualDigitAdvances(*font)) << font->toString().toStdString();
        // What that buys: a ticking time keeps its width.
        const QFontMetricsF metrics(*font);
        // Both strings have the same length and their colons at the same places, so equal digit
        // advances must give the same total width.
        EXPECT_DOUBLE_EQ(
            metrics.horizontalAdvance(QStringLiteral("1:11:11")), metrics.horizontalAdvance(QStringLiteral("0:00:00")));
    }
}
