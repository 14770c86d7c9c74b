#include "StatusImage.h"

#include <QCoreApplication>
#include <QDir>
#include <QFontMetricsF>
#include <QPainter>
#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace tallyfern;

// The images drawn here are also written as PNG files for people to look at: into the folder
// named by TALLYFERN_STATUS_IMAGE_DIR, else into status-images/ beside the test executable (the
// tests' build folder): single states and enlarged sheets of them on a dark and a light panel.

namespace {

// A tertiary colour no drawn colour comes near, so every pixel tells which colour it has.
const QColor kTertiary(0, 200, 0);
const QColor kWhite(255, 255, 255);
const QColor kViolet = QColor::fromRgbF(0.48f, 0.16f, 0.96f);
const QColor kControlGrey = QColor::fromRgbF(0.4f, 0.4f, 0.4f, 0.96f);
const QColor kTimeGrey = QColor::fromRgbF(0.3f, 0.3f, 0.3f, 0.92f);
const QColor kOfflinePurple = QColor::fromRgbF(0.25f, 0.19f, 0.34f);

struct Look {
    bool isAvailable;
    bool isRunning;
    bool isBusy;
    bool isOffline;
};

QImage pill(const Look& look, const QString& text, bool showSeconds = false, qreal devicePixelRatio = 1)
{
    return statusImage(
        look.isAvailable, look.isRunning, look.isBusy, look.isOffline, text, showSeconds, kTertiary, devicePixelRatio);
}

QImage icon(const Look& look, int size)
{
    return statusTrayIcon(look.isAvailable, look.isRunning, look.isBusy, look.isOffline, kTertiary, size);
}

void keep(const QImage& image, const QString& name)
{
    const QString configured = qEnvironmentVariable("TALLYFERN_STATUS_IMAGE_DIR");
    const QDir dir(configured.isEmpty()
            ? QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("status-images"))
            : configured);
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    ASSERT_TRUE(image.save(dir.filePath(name + QStringLiteral(".png"))));
}

// The images enlarged `scale` times without smoothing, one per row, each on a dark and on a light
// panel: how they look to someone leaning towards the screen.
void keepSheet(const std::vector<QImage>& images, const QString& name, int scale = 6)
{
    constexpr int kGap = 12;
    int width = 0;
    int height = kGap;
    for (const QImage& image : images) {
        width = std::max(width, image.width() * scale);
        height += image.height() * scale + kGap;
    }
    QImage sheet(2 * width + 3 * kGap, height, QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&sheet);
    painter.fillRect(QRect(0, 0, width + kGap * 3 / 2, height), QColor(0x2b, 0x2b, 0x2b));
    painter.fillRect(QRect(width + kGap * 3 / 2, 0, width + kGap * 3 / 2, height), QColor(0xee, 0xee, 0xee));
    int y = kGap;
    for (const QImage& image : images) {
        QImage big = image.scaled(image.size() * scale, Qt::IgnoreAspectRatio, Qt::FastTransformation);
        big.setDevicePixelRatio(1);
        painter.drawImage(kGap, y, big);
        painter.drawImage(width + 2 * kGap, y, big);
        y += big.height() + kGap;
    }
    painter.end();
    keep(sheet, name);
}

testing::AssertionResult colourNear(const QColor& actual, const QColor& expected, int tolerance = 3)
{
    const QColor a = actual.toRgb();
    const QColor e = expected.toRgb();
    if (std::abs(a.red() - e.red()) <= tolerance && std::abs(a.green() - e.green()) <= tolerance
        && std::abs(a.blue() - e.blue()) <= tolerance && std::abs(a.alpha() - e.alpha()) <= tolerance)
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "rgba(" << a.red() << ", " << a.green() << ", " << a.blue() << ", "
                                       << a.alpha() << "), expected rgba(" << e.red() << ", " << e.green() << ", "
                                       << e.blue() << ", " << e.alpha() << ")";
}

// Whether a pixel of a segment shows something drawn on it. The rounded corners' edge pixels
// have the segment's colour at a lower alpha: they count as the segment.
bool drawnOn(const QImage& image, int x, int y, const QColor& background)
{
    QColor colour = image.pixelColor(x, y);
    if (colour.alpha() < 128)
        return false;
    colour.setAlpha(background.alpha());
    return !colourNear(colour, background, 24);
}

} // namespace

namespace {

struct PillCase {
    std::string name;
    Look look;
    QString text;
    QColor control;
    QColor time;
    QColor glyph;
};

// The tracker's main states, each with its segment and glyph colours.
const std::vector<PillCase>& pillCases()
{
    static const std::vector<PillCase> cases {
        { "running", { true, true, false, false }, "1:02", kViolet, kTimeGrey, kWhite },
        { "running-offline", { true, true, false, true }, "1:02", kViolet, kOfflinePurple, kWhite },
        { "resumable", { true, false, false, false }, "0:30", kControlGrey, kTimeGrey, kWhite },
        { "unavailable", { false, false, false, false }, "--:--", kControlGrey, kTimeGrey, kTertiary },
        { "unavailable-offline", { false, false, false, true }, "0:30", kControlGrey, kOfflinePurple, kTertiary },
    };
    return cases;
}

// Pixels of the 70 x 22 pill, with the segments at x 1..25 (control) and 25..69 (time), y 1..21.
const QPoint kControlBackground(5, 11);
const QPoint kControlCentre(13, 11);
// Inside the 7 x 7 stop square, outside the play triangle.
const QPoint kSquareOnly(15, 8);
const QPoint kTimeBackground(27, 11);

} // namespace

TEST(StatusImage, SegmentAndGlyphColoursPerState)
{
    std::vector<QImage> sheet;
    for (const PillCase& c : pillCases()) {
        const QImage image = pill(c.look, c.text);
        sheet.push_back(image);
        keep(image, QString::fromStdString("pill-" + c.name));
        keep(pill(c.look, c.text, true, 4), QString::fromStdString("pill-" + c.name + "-seconds@4x"));
        EXPECT_TRUE(colourNear(image.pixelColor(kControlBackground), c.control)) << c.name;
        EXPECT_TRUE(colourNear(image.pixelColor(kTimeBackground), c.time)) << c.name;
        EXPECT_TRUE(colourNear(image.pixelColor(kControlCentre), c.glyph)) << c.name;
        // The running glyph is the square, the others the play triangle.
        EXPECT_TRUE(colourNear(image.pixelColor(kSquareOnly), c.look.isRunning ? c.glyph : c.control)) << c.name;
    }
    keepSheet(sheet, QStringLiteral("sheet-pills"));
}

TEST(StatusImage, OuterCornersRoundInnerCornersSquareColourEven)
{
    const QImage image = pill({ true, false, false, false }, QStringLiteral("0:30"));
    // The free pixel around the pill.
    for (const QPoint outside : { QPoint(0, 11), QPoint(69, 11), QPoint(30, 0), QPoint(30, 21) })
        EXPECT_EQ(image.pixelColor(outside).alpha(), 0) << outside.x() << "," << outside.y();
    // The pill's four outer corners are rounded off.
    for (const QPoint corner : { QPoint(1, 1), QPoint(1, 20), QPoint(68, 1), QPoint(68, 20) })
        EXPECT_LT(image.pixelColor(corner).alpha(), 128) << corner.x() << "," << corner.y();
    // Where the segments meet, the corners are square and the colour is that of the segment's
    // middle: the squaring is not painted over the rounded shape a second time.
    for (const QPoint inner : { QPoint(24, 1), QPoint(24, 20), QPoint(23, 11) })
        EXPECT_TRUE(colourNear(image.pixelColor(inner), kControlGrey)) << inner.x() << "," << inner.y();
    for (const QPoint inner : { QPoint(25, 1), QPoint(25, 20), QPoint(26, 3) })
        EXPECT_TRUE(colourNear(image.pixelColor(inner), kTimeGrey)) << inner.x() << "," << inner.y();
}

TEST(StatusImage, BusyShowsTheEllipsisInsteadOfTheGlyph)
{
    std::vector<QImage> sheet;
    for (const Look look : { Look { false, true, true, false }, Look { false, false, true, false } }) {
        const QImage image = pill(look, QStringLiteral("1:02"));
        sheet.push_back(image);
        keep(image, look.isRunning ? QStringLiteral("pill-busy-running") : QStringLiteral("pill-busy-stopped"));
        keep(pill(look, QStringLiteral("1:02:05"), true, 4),
            look.isRunning ? QStringLiteral("pill-busy-running-seconds@4x")
                           : QStringLiteral("pill-busy-stopped-seconds@4x"));
        const QColor background = look.isRunning ? kViolet : kControlGrey;
        EXPECT_TRUE(colourNear(image.pixelColor(kSquareOnly), background));
        int white = 0;
        QRect dots;
        for (int x = 1; x < 25; ++x) {
            for (int y = 1; y < 21; ++y) {
                if (drawnOn(image, x, y, background)) {
                    dots |= QRect(x, y, 1, 1);
                    white += colourNear(image.pixelColor(x, y), kWhite, 40) ? 1 : 0;
                }
            }
        }
        // Three dots of a few pixels each (the square alone would be 49), in the middle of the
        // segment, not dropped to the text's baseline.
        EXPECT_GE(white, 3);
        EXPECT_LT(white, 30);
        EXPECT_NEAR(dots.left() + dots.width() / 2.0, 13, 1.0);
        EXPECT_NEAR(dots.top() + dots.height() / 2.0, 11, 1.0);
    }
    keepSheet(sheet, QStringLiteral("sheet-busy"));
}

namespace {

// The pixels of `segment` that differ from its background: the drawn text.
struct TextPixels {
    QRect bounds;
    int white = 0;
    int tertiary = 0;
};

TextPixels textPixels(const QImage& image, const QRect& segment, const QColor& background)
{
    TextPixels found;
    for (int x = segment.left(); x <= segment.right(); ++x) {
        for (int y = segment.top(); y <= segment.bottom(); ++y) {
            if (!drawnOn(image, x, y, background))
                continue;
            const QColor colour = image.pixelColor(x, y);
            found.bounds |= QRect(x, y, 1, 1);
            found.white += colourNear(colour, kWhite, 40) ? 1 : 0;
            found.tertiary += colourNear(colour, kTertiary, 40) ? 1 : 0;
        }
    }
    return found;
}

struct TextCase {
    std::string name;
    Look look;
    QString text;
    bool showSeconds;
    bool white;
};

} // namespace

TEST(StatusImage, TimeTextColouredCentredAndWhole)
{
    const std::vector<TextCase> cases {
        { "running", { true, true, false, false }, "1:02", false, true },
        { "running-busy", { false, true, true, false }, "1:02:05", true, true },
        { "resumable", { true, false, false, false }, "0:30", false, true },
        { "unavailable", { false, false, false, false }, "--:--:--", true, false },
        { "busy-stopped", { false, false, true, false }, "0:30", false, false },
        { "hundred-hours", { true, true, false, false }, "100:00", false, true },
        { "hundred-hours-seconds", { true, true, false, false }, "100:00:00", true, true },
    };
    std::vector<QImage> sheet;
    for (const TextCase& c : cases) {
        const QImage image = pill(c.look, c.text, c.showSeconds);
        ASSERT_EQ(image.size(), QSize(c.showSeconds ? 89 : 70, 22)) << c.name;
        sheet.push_back(image);
        keep(image, QString::fromStdString("text-" + c.name));
        const QRect segment(25, 1, c.showSeconds ? 63 : 44, 20);
        const TextPixels text = textPixels(image, segment, kTimeGrey);
        ASSERT_TRUE(text.bounds.isValid()) << c.name << ": no text drawn";
        if (c.white) {
            EXPECT_GT(text.white, 0) << c.name;
            EXPECT_EQ(text.tertiary, 0) << c.name;
        } else {
            EXPECT_GT(text.tertiary, 0) << c.name;
            EXPECT_EQ(text.white, 0) << c.name;
        }
        // Whole: clear of the segment's edges; centred on the segment within a pixel.
        EXPECT_GT(text.bounds.left(), segment.left()) << c.name;
        EXPECT_LT(text.bounds.right(), segment.right()) << c.name;
        EXPECT_GT(text.bounds.top(), segment.top() + 2) << c.name;
        EXPECT_LT(text.bounds.bottom(), segment.bottom() - 2) << c.name;
        const QPointF centre = QRectF(text.bounds).center();
        EXPECT_NEAR(centre.x(), segment.left() + segment.width() / 2.0, 1.0) << c.name;
        // The digits' middle; the line box is centred, so the text sits a little high or low.
        EXPECT_NEAR(centre.y(), 11, 1.5) << c.name;
    }
    keepSheet(sheet, QStringLiteral("sheet-text"));
}

TEST(StatusImage, TimeDigitsShareOneWidth)
{
    // A counting time must not make the text shift sideways every second.
    const QFont font = statusTimeFont();
    EXPECT_EQ(font.pixelSize(), 11);
    const QFontMetricsF metrics(font);
    for (char digit = '1'; digit <= '9'; ++digit)
        EXPECT_DOUBLE_EQ(metrics.horizontalAdvance(QLatin1Char(digit)), metrics.horizontalAdvance(QLatin1Char('0')));
}

TEST(StatusImage, DrawnAtTheDevicePixelRatio)
{
    const QImage image = pill({ true, true, false, false }, QStringLiteral("1:02:05"), true, 2);
    EXPECT_EQ(image.size(), QSize(178, 44));
    EXPECT_EQ(image.devicePixelRatio(), 2);
    EXPECT_TRUE(colourNear(image.pixelColor(2 * kControlBackground), kViolet));
    EXPECT_TRUE(colourNear(image.pixelColor(2 * kSquareOnly), kWhite));
    EXPECT_EQ(image.pixelColor(1, 22).alpha(), 0);
}

namespace {

struct IconCase {
    std::string name;
    Look look;
    QColor background;
    QColor glyph;
};

// The pixel of an icon of `size` that covers the point `logical` of the 22-unit drawing.
QPoint iconPixel(QPointF logical, int size)
{
    return QPoint(int(logical.x() * size / 22), int(logical.y() * size / 22));
}

} // namespace

TEST(StatusImage, TrayIconPerStateAndSize)
{
    const std::vector<IconCase> cases {
        { "running", { true, true, false, false }, kViolet, kWhite },
        { "running-offline", { true, true, false, true }, kViolet, kWhite },
        { "resumable", { true, false, false, false }, kControlGrey, kWhite },
        { "unavailable", { false, false, false, false }, kControlGrey, kTertiary },
        { "unavailable-offline", { false, false, false, true }, kControlGrey, kTertiary },
        { "busy-running", { false, true, true, false }, kViolet, kWhite },
    };
    for (const int size : { 22, 32, 48 }) {
        std::vector<QImage> sheet;
        for (const IconCase& c : cases) {
            const std::string label = c.name + " at " + std::to_string(size);
            const QImage image = icon(c.look, size);
            sheet.push_back(image);
            keep(image, QString::fromStdString("icon-" + c.name + "-" + std::to_string(size)));
            ASSERT_EQ(image.size(), QSize(size, size)) << label;
            EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0) << label;
            EXPECT_TRUE(colourNear(image.pixelColor(iconPixel({ 11, 5 }, size)), c.background)) << label;
            // A ring of the offline colour along the edge, only while offline.
            EXPECT_TRUE(colourNear(
                image.pixelColor(iconPixel({ 2, 11 }, size)), c.look.isOffline ? kOfflinePurple : c.background))
                << label;
            if (c.look.isBusy) {
                EXPECT_TRUE(colourNear(image.pixelColor(iconPixel({ 13.5, 8.5 }, size)), c.background)) << label;
                continue;
            }
            EXPECT_TRUE(colourNear(image.pixelColor(iconPixel({ 11.5, 11.5 }, size)), c.glyph)) << label;
            // Inside the stop square, outside the play triangle.
            EXPECT_TRUE(
                colourNear(image.pixelColor(iconPixel({ 13.5, 8.5 }, size)), c.look.isRunning ? c.glyph : c.background))
                << label;
        }
        keepSheet(sheet, QStringLiteral("sheet-icons-%1").arg(size), 132 / size);
    }
}
