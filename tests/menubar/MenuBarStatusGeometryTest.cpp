/*
 * Tests the static layout of the status image: the image size for each seconds choice, the split
 * of any bounds into a control segment and a time segment, and the hit test that maps an x
 * coordinate to one of them. The layout cases run from one table, and each failure is tagged with
 * its case's name.
 */
#include "MenuBarStatusGeometry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace tallyfern;

namespace {

using Geometry = MenuBarStatusGeometry;
using Segment = MenuBarStatusGeometry::Segment;

// One layout expectation: the bounds handed in and the control and time rectangles expected back.
struct SegmentsCase {
    std::string name;
    QRectF rect;
    QRectF control;
    QRectF time;
};

} // namespace

TEST(MenuBarStatusGeometry, ImageSizeFollowsTheSecondsChoice)
{
    EXPECT_EQ(Geometry::imageSize(false), QSize(70, 22));
    EXPECT_EQ(Geometry::imageSize(true), QSize(89, 22));
}

TEST(MenuBarStatusGeometry, SegmentsTouchAndLeaveOnePixelAtEachSide)
{
    // Traced from the narrow case: control starts one pixel in at x=1 and is 24 wide, and time
    // starts where it ends, at 25, and stops one pixel short of the right edge, so 70-1-25 = 44
    // wide. The wide image gives 89-1-25 = 63. At width 20 the expected time width is 0, not
    // 20-1-25 = -6.
    const std::vector<SegmentsCase> cases {
        { "narrow image", QRectF(0, 0, 70, 22), QRectF(1, 1, 24, 20), QRectF(25, 1, 44, 20) },
        { "wide image", QRectF(0, 0, 89, 22), QRectF(1, 1, 24, 20), QRectF(25, 1, 63, 20) },
        { "bounds away from the origin", QRectF(10, 5, 70, 22), QRectF(11, 6, 24, 20), QRectF(35, 6, 44, 20) },
        // The odd pixel of an odd height stays above the band, as with the axis pointing up.
        { "odd height", QRectF(0, 0, 70, 23), QRectF(1, 2, 24, 20), QRectF(25, 2, 44, 20) },
        { "too narrow for a time segment", QRectF(0, 0, 20, 22), QRectF(1, 1, 24, 20), QRectF(25, 1, 0, 20) },
    };
    for (const SegmentsCase& c : cases) {
        EXPECT_EQ(Geometry::controlSegment(c.rect), c.control) << c.name;
        EXPECT_EQ(Geometry::timeSegment(c.rect), c.time) << c.name;
    }
}

TEST(MenuBarStatusGeometry, HitTestSplitsAtTheSegmentsBorder)
{
    const QRectF image(0, 0, 70, 22);
    EXPECT_EQ(Geometry::segmentAt(0, image), Segment::Control);
    EXPECT_EQ(Geometry::segmentAt(24, image), Segment::Control);
    // 24.9 is still control, so the border is exactly the time segment's left edge at 25, with no
    // rounding of x.
    EXPECT_EQ(Geometry::segmentAt(24.9, image), Segment::Control);
    EXPECT_EQ(Geometry::segmentAt(25, image), Segment::Time);
    EXPECT_EQ(Geometry::segmentAt(69, image), Segment::Time);
    // A tray button wider than the image: everything right of the image opens the popover.
    EXPECT_EQ(Geometry::segmentAt(120, image), Segment::Time);

    const QRectF shifted(10, 0, 70, 22);
    // The border moves with the bounds' origin: 10+25 = 35.
    EXPECT_EQ(Geometry::segmentAt(34, shifted), Segment::Control);
    EXPECT_EQ(Geometry::segmentAt(35, shifted), Segment::Time);
}
