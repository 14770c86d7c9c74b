#include "SymbolImage.h"

#include <QImage>

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(SymbolImage, EverySymbolTheViewsUseIsBuiltIn)
{
    const char* const names[] = { "chevron.left", "chevron.right", "calendar", "stop.circle.fill", "play.circle",
        "clock.badge.checkmark", "arrow.up.right", "plus", "arrow.clockwise", "gearshape", "person.crop.circle",
        "ellipsis", "xmark", "exclamationmark.triangle", "exclamationmark.triangle.fill",
        "person.crop.circle.badge.exclamationmark", "building.2", "checkmark.circle", "chevron.down", "checkmark",
        "trash", "calendar.badge.clock", "info.circle", "wifi.slash", "bell.slash", "bell.badge", "lock.shield" };
    for (const char* name : names) {
        EXPECT_TRUE(SymbolImage::exists(QLatin1String(name))) << name;
        const QImage image = SymbolImage::pixmap(QLatin1String(name), Qt::black, 24).toImage();
        ASSERT_EQ(image.size(), QSize(24, 24)) << name;
        bool drawn = false;
        for (int y = 0; y < image.height() && !drawn; ++y)
            for (int x = 0; x < image.width() && !drawn; ++x)
                drawn = image.pixelColor(x, y).alpha() > 128;
        EXPECT_TRUE(drawn) << name << " draws nothing";
    }
    EXPECT_FALSE(SymbolImage::exists(QStringLiteral("no.such.symbol")));
    EXPECT_FALSE(SymbolImage::exists(QString()));
    EXPECT_TRUE(SymbolImage::pixmap(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
    EXPECT_TRUE(SymbolImage::icon(QStringLiteral("no.such.symbol"), Qt::black, 16).isNull());
}

TEST(SymbolImage, DrawsInTheColourItsAlphaAndTheDevicePixelRatio)
{
    // The filled stop symbol: a solid disc with a square cut out of the middle.
    const QString name = QStringLiteral("stop.circle.fill");
    struct Case {
        QColor colour;
        qreal ratio;
    };
    const Case cases[] = {
        { QColor(200, 30, 40), 1.0 },
        { QColor(200, 30, 40, 128), 1.0 },
        { QColor(10, 160, 90), 2.0 },
    };
    for (const Case& c : cases) {
        const QPixmap pixmap = SymbolImage::pixmap(name, c.colour, 24, c.ratio);
        EXPECT_EQ(pixmap.deviceIndependentSize(), QSizeF(24, 24));
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        const QImage image = pixmap.toImage();
        ASSERT_EQ(image.size(), QSize(24, 24) * c.ratio);
        const auto at = [&](int x, int y) { return image.pixelColor(int(x * c.ratio), int(y * c.ratio)); };
        const QColor disc = at(4, 12);
        EXPECT_NEAR(disc.red(), c.colour.red(), 2);
        EXPECT_NEAR(disc.green(), c.colour.green(), 2);
        EXPECT_NEAR(disc.blue(), c.colour.blue(), 2);
        EXPECT_NEAR(disc.alpha(), c.colour.alpha(), 2);
        EXPECT_EQ(at(12, 12).alpha(), 0) << "the cut-out square";
        EXPECT_EQ(at(0, 0).alpha(), 0);
    }
}
