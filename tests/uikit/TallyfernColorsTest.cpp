/*
 * Checks the palette from several sides. Each DynamicColor pair resolves to set dark and light
 * components, and the accessors for the current appearance follow a FixedAppearance override.
 * Secondary text and the border derive from the label, while brand colours stay the same in both
 * appearances. The header gradient spans its rectangle, and the red keeps its contrast ratios.
 * Tests that read current colours create a FixedAppearance first and switch it with set() between
 * checks.
 */
#include "TallyfernColors.h"
#include "FixedAppearance.h"

#include <QLinearGradient>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>

using namespace tallyfern;

namespace {

using Components = std::array<float, 4>;

// Returns red, green, blue and alpha as floats in 0..1, in that order, so expected arrays are
// written {r, g, b, a}.
Components componentsOf(const QColor& colour)
{
    return { colour.redF(), colour.greenF(), colour.blueF(), colour.alphaF() };
}

// QColor keeps 16 bits a channel.
void expectComponents(const QColor& colour, Components expected, const char* what)
{
    // With 16 bits a channel, one step is 1/65535 ≈ 0.000015, well inside the 1e-4 tolerance,
    // while a stated value off by 0.001 still fails.
    const Components actual = componentsOf(colour);
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_NEAR(actual[i], expected[i], 1e-4) << what << " component " << i;
}

} // namespace

TEST(TallyfernColors, SurfacesResolveToTheirComponentsInEachAppearance)
{
    // Each case pairs a DynamicColor with the free function that resolves it for whatever
    // appearance is in force.
    struct Case {
        const char* name;
        const DynamicColor& colours;
        QColor (*current)();
        Components dark;
        Components light;
    };
    const Case cases[] = {
        { "canvas", tallyfernCanvasColors(), tallyfernCanvas, { 0.075f, 0.078f, 0.086f, 1 },
            { 0.985f, 0.987f, 0.992f, 1 } },
        { "chrome", tallyfernChromeColors(), tallyfernChrome, { 0.105f, 0.11f, 0.122f, 1 },
            { 0.945f, 0.952f, 0.965f, 1 } },
        { "panel", tallyfernPanelColors(), tallyfernPanel, { 0.105f, 0.11f, 0.122f, 1 },
            { 0.985f, 0.987f, 0.992f, 1 } },
        // Light fields are pure white, not the canvas' near-white.
        { "field", tallyfernFieldColors(), tallyfernField, { 0.145f, 0.15f, 0.165f, 1 }, { 1, 1, 1, 1 } },
    };
    // Starting in dark lets the first loop compare current() with the dark components, while
    // resolve() is checked against both appearances independently of the override.
    FixedAppearance appearance(Appearance::dark);
    for (const Case& c : cases) {
        expectComponents(c.colours.resolve(Appearance::dark), c.dark, c.name);
        expectComponents(c.colours.resolve(Appearance::light), c.light, c.name);
        expectComponents(c.current(), c.dark, c.name);
    }
    // The same accessors must now give the light components, so they read the appearance on every
    // call rather than once.
    appearance.set(Appearance::light);
    for (const Case& c : cases)
        expectComponents(c.current(), c.light, c.name);
    // Beyond the tolerance check, the light field must equal Qt::white exactly.
    EXPECT_EQ(tallyfernField(), QColor(Qt::white));
}

TEST(TallyfernColors, TextAndBorderFollowTheAppearanceWhileBrandColoursStay)
{
    FixedAppearance appearance(Appearance::light);
    for (const Appearance shown : { Appearance::light, Appearance::dark }) {
        appearance.set(shown);
        const QColor label = tallyfernLabel();
        const bool dark = shown == Appearance::dark;
        // Dark appearance needs a light label (lightness above 0.5) and light appearance a dark
        // one.
        EXPECT_EQ(label.lightnessF() > 0.5f, dark) << "text contrasts with the surfaces";
        EXPECT_EQ(tallyfernLabel(shown), label);
        // Secondary text and the border are the label at 55 % and 12 %.
        for (const auto& [colour, opacity] :
            { std::pair { tallyfernSecondaryLabel(), 0.55f }, std::pair { tallyfernBorder(), 0.12f } }) {
            // rgb() drops alpha, so only the hue is compared with the label; alpha is then checked
            // as the label's alpha times the opacity, 0.55 and 0.12 for an opaque label.
            EXPECT_EQ(colour.rgb(), label.rgb());
            EXPECT_NEAR(colour.alphaF(), label.alphaF() * opacity, 1e-3);
        }

        // Checked inside the loop, so the brand colours and tints must come out the same under
        // both appearances.
        expectComponents(tallyfernViolet(), { 0.48f, 0.16f, 0.96f, 1 }, "violet");
        expectComponents(tallyfernBlue(), { 0.16f, 0.31f, 0.98f, 1 }, "blue");
        expectComponents(tallyfernHoverTint(), { 0.48f, 0.16f, 0.96f, 0.1f }, "hover tint");
        expectComponents(tallyfernSelectionTint(), { 0.48f, 0.16f, 0.96f, 0.18f }, "selection tint");
    }
}

TEST(TallyfernColors, HeaderGradientRunsFromVioletAtTheTopLeftToBlueAtTheBottomRight)
{
    // For x 10, y 20, width 300, height 40 the gradient runs from (10, 20) to (10+300, 20+40) =
    // (310, 60).
    const QLinearGradient gradient = tallyfernHeaderGradient(QRectF(10, 20, 300, 40));
    EXPECT_EQ(gradient.start(), QPointF(10, 20));
    EXPECT_EQ(gradient.finalStop(), QPointF(310, 60));
    ASSERT_EQ(gradient.stops().size(), 2);
    EXPECT_EQ(gradient.stops().at(0), QGradientStop(0, tallyfernViolet()));
    EXPECT_EQ(gradient.stops().at(1), QGradientStop(1, tallyfernBlue()));
}

namespace {

// The relative luminance and contrast ratio of the web's accessibility guidelines.
double luminance(const QColor& colour)
{
    // Channels up to 0.04045 are scaled linearly, the rest go through the power curve; white gives
    // 1 in each channel and luminance 0.2126+0.7152+0.0722 = 1.
    const auto linear = [](double c) { return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4); };
    return 0.2126 * linear(colour.redF()) + 0.7152 * linear(colour.greenF()) + 0.0722 * linear(colour.blueF());
}

double contrast(const QColor& first, const QColor& second)
{
    const double a = luminance(first);
    const double b = luminance(second);
    // The brighter luminance goes on top, so argument order does not matter; white against black
    // gives (1+0.05)/(0+0.05) = 21.
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

} // namespace

TEST(TallyfernColors, RedFollowsTheAppearanceAndStaysReadable)
{
    FixedAppearance appearance(Appearance::light);
    // Without an argument, systemRed() follows the override.
    EXPECT_EQ(systemRed(), systemRedColors().light);
    appearance.set(Appearance::dark);
    EXPECT_EQ(systemRed(), systemRedColors().dark);

    // The destructive button writes white on red; its symbol is red on the panel.
    EXPECT_GE(contrast(systemRedColors().light, Qt::white), 4.5);
    EXPECT_GE(contrast(systemRedColors().dark, Qt::white), 3.0);
    // The symbol case compares red with the panel of the same appearance, resolved explicitly
    // rather than through the override.
    for (const Appearance shown : { Appearance::light, Appearance::dark })
        EXPECT_GE(contrast(systemRedColors().resolve(shown), tallyfernPanelColors().resolve(shown)), 3.0);
}
