#include "TallyfernBrand.h"

#include <QAccessible>
#include <QFontMetrics>
#include <QImage>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

const QColor markColour(220, 0, 0);

// The brand drawn in white on black, so that the red of a test mark stands out.
QImage drawn(TallyfernBrand& brand)
{
    QPalette palette = brand.palette();
    palette.setColor(QPalette::WindowText, Qt::white);
    brand.setPalette(palette);
    brand.resize(brand.sizeHint());
    QImage image(brand.size(), QImage::Format_RGB32);
    image.fill(Qt::black);
    brand.render(&image);
    return image;
}

// The bounding box of the pixels in the mark's red, counting those at least half covered.
QRect markArea(const QImage& image)
{
    QRect area;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor pixel = image.pixelColor(x, y);
            if (pixel.red() >= 110 && pixel.green() < 40)
                area |= QRect(x, y, 1, 1);
        }
    }
    return area;
}

// The leftmost column with any light pixel of the name.
int firstInkColumn(const QImage& image)
{
    for (int x = 0; x < image.width(); ++x) {
        for (int y = 0; y < image.height(); ++y) {
            if (qGray(image.pixel(x, y)) > 60)
                return x;
        }
    }
    return -1;
}

TEST(TallyfernBrand, ShowsTheApplicationsOwnMarkBeforeTheName)
{
    TallyfernBrand brand;
    ASSERT_TRUE(brand.hasMark()) << "the mark is compiled into the application";
    const int nameWidth = QFontMetrics(brand.font()).horizontalAdvance(QStringLiteral("Tallyfern"));
    EXPECT_EQ(brand.sizeHint(), QSize(22 + 8 + nameWidth, std::max(32, QFontMetrics(brand.font()).height())));
    EXPECT_EQ(brand.font().pixelSize(), 20);
    EXPECT_TRUE(brand.font().bold());
}

TEST(TallyfernBrand, WithoutAMarkOnlyTheNameShowsWithNoGap)
{
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString notAnImage = folder.filePath(QStringLiteral("tallyfern-mark.png"));
    QFile file(notAnImage);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();

    for (const QString& path : { QStringLiteral(":/brand/missing.png"), notAnImage }) {
        SCOPED_TRACE(path.toStdString());
        TallyfernBrand brand(path);
        EXPECT_FALSE(brand.hasMark());
        const QFontMetrics metrics(brand.font());
        EXPECT_EQ(brand.sizeHint(), QSize(metrics.horizontalAdvance(QStringLiteral("Tallyfern")), metrics.height()));
        // The "T" starts within its own side bearing of the left edge.
        EXPECT_LE(firstInkColumn(drawn(brand)), 3);
    }
}

TEST(TallyfernBrand, MarkIsScaledIntoItsFrameWithoutDistortion)
{
    struct Case {
        const char* name;
        QSize image;
        QSize shown;
    };
    // A frame of 22 × 32: a wide mark is limited by the width, a tall one by the height, and a small
    // one is enlarged to touch the frame.
    const std::vector<Case> cases = {
        { "wide", { 88, 20 }, { 22, 5 } },
        { "tall", { 20, 100 }, { 6, 32 } },
        { "small, same shape as the frame", { 11, 16 }, { 22, 32 } },
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage mark(c.image, QImage::Format_ARGB32);
        mark.fill(markColour);
        const QString path = folder.filePath(QString::fromLatin1(c.name) + QStringLiteral(".png"));
        ASSERT_TRUE(mark.save(path));

        TallyfernBrand brand(path);
        ASSERT_TRUE(brand.hasMark());
        const QImage image = drawn(brand);
        const QRect area = markArea(image);
        EXPECT_NEAR(area.width(), c.shown.width(), 1);
        EXPECT_NEAR(area.height(), c.shown.height(), 1);
        // Centred in the frame, which is centred in the row.
        EXPECT_NEAR(area.center().x(), 11, 1);
        EXPECT_NEAR(area.center().y(), image.height() / 2, 1);
        // Nothing of the mark strays beyond its frame into the name.
        EXPECT_LE(area.right(), 22);
    }
}

// Assistive technology reads the product name once: the mark is no element of its own.
TEST(TallyfernBrand, IsOneAccessibleElementNamedTallyfern)
{
    TallyfernBrand brand;
    QAccessibleInterface* element = QAccessible::queryAccessibleInterface(&brand);
    ASSERT_NE(element, nullptr);
    EXPECT_EQ(element->text(QAccessible::Name), QStringLiteral("Tallyfern"));
    EXPECT_EQ(element->childCount(), 0);
}

} // namespace
