/*
 * Places a TallyfernPromptSurface on a plain window and reads pixels from a grab. This checks that
 * it hides a filling child at its rounded corners and casts a shadow darker below than above. It
 * also checks that it paints its own background in the panel colour of the FixedAppearance in
 * force.
 */
#include "TallyfernPromptSurface.h"
#include "FixedAppearance.h"
#include "TallyfernColors.h"

#include <QImage>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

bool reddish(const QColor& colour)
{
    // Pure red scores 255 and any grey, white included, scores 0, so the threshold of 40 separates
    // the child from the window and the card.
    return colour.red() - colour.green() > 40;
}

} // namespace

// The card on a white window, with a red child that fills it edge to edge.
TEST(TallyfernPromptSurface, RoundsTheCornersOfContentThatFillsIt)
{
    FixedAppearance appearance(Appearance::light);
    QWidget window;
    QPalette palette = window.palette();
    palette.setColor(QPalette::Window, Qt::white);
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    window.resize(300, 220);
    auto* card = new TallyfernPromptSurface(&window);
    auto* layout = new QVBoxLayout(card);
    // Zero margins let the child cover the card to its very edges, so only the corner rounding can
    // keep it from a corner pixel.
    layout->setContentsMargins(0, 0, 0, 0);
    auto* child = new QWidget(card);
    child->setAutoFillBackground(true);
    QPalette red = child->palette();
    red.setColor(QPalette::Window, Qt::red);
    child->setPalette(red);
    layout->addWidget(child);
    card->setGeometry(50, 40, 200, 120);
    window.show();

    const QImage image = window.grab().toImage();
    // The card is a direct child of the window, so its geometry is in window coordinates and
    // indexes the grabbed image directly.
    const QRect area = card->geometry();
    for (const QPoint corner : { area.topLeft(), area.topRight(), area.bottomLeft(), area.bottomRight() })
        EXPECT_FALSE(reddish(image.pixelColor(corner))) << corner.x() << "," << corner.y();
    // The child shows everywhere else, up to the middle of each edge.
    EXPECT_TRUE(reddish(image.pixelColor(area.center())));
    // One pixel inside the left edge at mid-height is away from any corner rounding.
    EXPECT_TRUE(reddish(image.pixelColor(area.left() + 1, area.center().y())));
    EXPECT_TRUE(reddish(image.pixelColor(area.center().x(), area.bottom() - 1)));

    // A shadow falls below the card, more than above it; far away the window stays white.
    const QColor below = image.pixelColor(area.center().x(), area.bottom() + 6);
    const QColor above = image.pixelColor(area.center().x(), area.top() - 6);
    EXPECT_LT(below.lightness(), 250);
    EXPECT_LT(below.lightness(), above.lightness());
    // (2, 2) is far from the card at (50, 40), so no shadow reaches it.
    EXPECT_EQ(image.pixelColor(2, 2), QColor(Qt::white));
}

TEST(TallyfernPromptSurface, IsPaintedInThePanelColourOfTheAppearance)
{
    FixedAppearance appearance(Appearance::dark);
    QWidget window;
    window.resize(240, 160);
    auto* card = new TallyfernPromptSurface(&window);
    card->setGeometry(20, 20, 200, 120);
    window.show();
    // pixel() returns a QRgb and is compared with rgb(); the grab is repeated, so the check after
    // set() sees the repaint.
    const auto middle = [&] { return window.grab().toImage().pixel(card->geometry().center()); };
    EXPECT_EQ(middle(), tallyfernPanelColors().dark.rgb());
    appearance.set(Appearance::light);
    EXPECT_EQ(middle(), tallyfernPanelColors().light.rgb());
}
