/*
 * Checks popoverGeometry against a table of anchors and free areas, where each case gives the
 * single rectangle expected for a 432 by 640 popover, with its name attached to any failure.
 */
#include "PopoverPlacement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

// One row of the table: the anchor point, the popover size, the free area and the exact rectangle
// popoverGeometry must return.
struct PlacementCase {
    std::string name;
    QPoint anchor;
    QSize size;
    QRect available;
    QRect expected;
};

} // namespace

TEST(PopoverPlacement, BelowOrAboveTheAnchorThenInsideTheArea)
{
    const QSize popover(432, 640);
    const QRect screen(0, 0, 1920, 1080);
    // The same screen whose panel takes the top 30 pixels out of the free area.
    const QRect topPanel(0, 30, 1920, 1050);
    // A second screen to the right of the first.
    const QRect secondScreen(1920, 0, 1280, 1024);

    // The expected rectangles centre the popover on the anchor's x and leave a 4-pixel gap: 1000 -
    // 432/2 = 784 across, 15 + 4 = 19 below, 1065 - 4 - 640 = 421 above. An empty area leaves -116
    // unclamped.
    const std::vector<PlacementCase> cases {
        { "upper half: top edge centred below", QPoint(1000, 15), popover, screen, QRect(784, 19, 432, 640) },
        { "lower half: bottom edge centred above", QPoint(1000, 1065), popover, screen, QRect(784, 421, 432, 640) },
        { "anchor on a panel outside the area", QPoint(1000, 15), popover, topPanel, QRect(784, 30, 432, 640) },
        { "anchor on a bottom panel outside the area", QPoint(1000, 1065), popover, QRect(0, 0, 1920, 1050),
            QRect(784, 410, 432, 640) },
        { "clamped at the left edge", QPoint(100, 15), popover, topPanel, QRect(0, 30, 432, 640) },
        { "clamped at the right edge", QPoint(1900, 15), popover, topPanel, QRect(1488, 30, 432, 640) },
        { "clamped at the top edge", QPoint(1000, 540), popover, screen, QRect(784, 0, 432, 640) },
        { "clamped at the bottom edge", QPoint(1000, 500), popover, screen, QRect(784, 440, 432, 640) },
        { "on a screen that does not start at 0", QPoint(3180, 10), popover, secondScreen, QRect(2768, 14, 432, 640) },
        { "larger than the area keeps its top-left corner", QPoint(300, 15), popover, QRect(0, 30, 400, 600),
            QRect(0, 30, 432, 640) },
        { "no area known", QPoint(100, 15), popover, QRect(), QRect(-116, 19, 432, 640) },
    };
    // EXPECT rather than ASSERT, so one wrong case does not hide the ones after it.
    for (const PlacementCase& c : cases)
        EXPECT_EQ(popoverGeometry(c.anchor, c.size, c.available), c.expected) << c.name;
}
