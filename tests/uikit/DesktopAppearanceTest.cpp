/*
 * Tests DesktopAppearance without a portal on the bus. The pure resolve function picks light or
 * dark from an optional portal colour-scheme value and a palette. The shared instance's changed
 * signal is driven through FixedAppearance, whose set moves the instance's current appearance.
 * follow() restyles a widget tree from the Tallyfern colour sets on each change.
 */
#include "DesktopAppearance.h"
#include "FixedAppearance.h"
#include "TallyfernColors.h"

#include <QWidget>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

// Only Window and WindowText are set, and the cases vary just these two colours.
QPalette paletteWith(const QColor& window, const QColor& windowText)
{
    QPalette palette;
    palette.setColor(QPalette::Window, window);
    palette.setColor(QPalette::WindowText, windowText);
    return palette;
}

} // namespace

TEST(DesktopAppearance, ThePortalDecidesAndOtherwiseThePalette)
{
    const QPalette darkPalette = paletteWith(QColor(32, 32, 32), QColor(230, 230, 230));
    const QPalette lightPalette = paletteWith(QColor(240, 240, 240), QColor(20, 20, 20));
    struct Case {
        std::optional<uint> portal;
        const QPalette& palette;
        Appearance expected;
    };
    // A portal value of 1 gives dark and 2 gives light, whatever the palette says. Any other
    // value, or no value, falls back to the palette.
    const Case cases[] = {
        { 1u, lightPalette, Appearance::dark },
        { 2u, darkPalette, Appearance::light },
        // No preference, an unknown value and no answer leave it to the palette.
        { 0u, darkPalette, Appearance::dark },
        { 0u, lightPalette, Appearance::light },
        { 7u, darkPalette, Appearance::dark },
        { std::nullopt, darkPalette, Appearance::dark },
        { std::nullopt, lightPalette, Appearance::light },
        // Equal colours are not dark.
        { std::nullopt, paletteWith(Qt::gray, Qt::gray), Appearance::light },
    };
    for (const Case& c : cases) {
        // The failure message prints -1 for a portal that gave no answer.
        EXPECT_EQ(DesktopAppearance::resolve(c.portal, c.palette), c.expected)
            << "portal " << (c.portal ? int(*c.portal) : -1) << ", window "
            << c.palette.color(QPalette::Window).name().toStdString();
    }
}

TEST(DesktopAppearance, TellsOnlyRealChanges)
{
    DesktopAppearance& appearance = DesktopAppearance::instance();
    FixedAppearance fixed(Appearance::light);
    std::vector<Appearance> told;
    const QMetaObject::Connection connection
        = QObject::connect(&appearance, &DesktopAppearance::changed, [&] { told.push_back(appearance.current()); });

    // Setting the value it already holds must stay silent: dark, dark, light, light gives exactly
    // two notices.
    fixed.set(Appearance::dark);
    fixed.set(Appearance::dark);
    fixed.set(Appearance::light);
    fixed.set(Appearance::light);
    EXPECT_EQ(told, (std::vector { Appearance::dark, Appearance::light }));
    EXPECT_FALSE(appearance.isDark());
    // The lambda captures locals by reference, so it is disconnected from the long-lived singleton
    // before they go.
    QObject::disconnect(connection);
}

TEST(DesktopAppearance, AFollowingWindowTakesTheSurfacesAndTextOfEachAppearance)
{
    FixedAppearance fixed(Appearance::light);
    auto root = std::make_unique<QWidget>();
    // The palette is checked on a child, so follow must reach widgets below the root.
    auto* child = new QWidget(root.get());
    DesktopAppearance::follow(root.get());
    // Following twice must behave as following once.
    DesktopAppearance::follow(root.get());

    const auto expectPalette = [&](Appearance shown) {
        const QPalette palette = child->palette();
        EXPECT_EQ(palette.color(QPalette::Window), tallyfernCanvasColors().resolve(shown));
        EXPECT_EQ(palette.color(QPalette::Base), tallyfernFieldColors().resolve(shown));
        EXPECT_EQ(palette.color(QPalette::WindowText), tallyfernLabel(shown));
        EXPECT_EQ(palette.color(QPalette::Text), tallyfernLabel(shown));
        EXPECT_EQ(palette.color(QPalette::PlaceholderText), tallyfernSecondaryLabel(shown));
    };
    expectPalette(Appearance::light);
    fixed.set(Appearance::dark);
    expectPalette(Appearance::dark);
    fixed.set(Appearance::light);
    expectPalette(Appearance::light);

    // Following ends with the window.
    root.reset();
    // Once the root is destroyed, this change must not reach the deleted widgets; the test passes
    // if it runs through.
    fixed.set(Appearance::dark);
}
