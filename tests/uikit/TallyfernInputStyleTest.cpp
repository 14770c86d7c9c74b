/*
 * Renders each text-entry widget kind, styled by applyTallyfernInputStyle, on a green host and
 * samples grabbed pixels. These check the field fill, that the corners are cut away, the one-pixel
 * border and that switching FixedAppearance repaints the fill. A second test styles a field twice
 * and destroys it, then switches the appearance; it passes if those calls complete.
 */
#include "TallyfernInputStyle.h"
#include "FixedAppearance.h"
#include "TallyfernColors.h"

#include <QImage>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <gtest/gtest.h>

#include <memory>

using namespace tallyfern;

namespace {

// Source-over compositing onto an opaque colour: each channel is top·a + bottom·(1−a), so a border
// at alpha 0.12 keeps 12 % of its channel and 88 % of the one beneath.
QColor over(const QColor& top, const QColor& bottom)
{
    const qreal a = top.alphaF();
    const auto channel = [a](qreal t, qreal b) { return float(t * a + b * (1 - a)); };
    return QColor::fromRgbF(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
        channel(top.blueF(), bottom.blueF()));
}

// Allows 4 of 255 per channel for rounding and antialiasing.
void expectNear(const QColor& actual, const QColor& expected, const char* what)
{
    EXPECT_NEAR(actual.red(), expected.red(), 4) << what;
    EXPECT_NEAR(actual.green(), expected.green(), 4) << what;
    EXPECT_NEAR(actual.blue(), expected.blue(), 4) << what;
}

} // namespace

TEST(TallyfernInputStyle, FieldsGetTheFieldColourARoundedBorderAndFollowTheAppearance)
{
    FixedAppearance appearance(Appearance::light);
    using Make = QWidget* (*)(QWidget*);
    const Make makers[] = {
        [](QWidget* parent) -> QWidget* { return new QLineEdit(parent); },
        [](QWidget* parent) -> QWidget* { return new QPlainTextEdit(parent); },
        [](QWidget* parent) -> QWidget* { return new QTextEdit(parent); },
    };
    for (const Make make : makers) {
        // On green, to tell the field's rounded corners from what lies behind.
        QWidget host;
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::green);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        QWidget* field = make(&host);
        SCOPED_TRACE(field->metaObject()->className());
        applyTallyfernInputStyle(field);
        host.resize(160, 80);
        field->setGeometry(0, 0, 160, 80);
        host.show();

        // Each read grabs again, so a pixel read after appearance.set shows the repainted field.
        const auto pixel = [&](int x, int y) { return host.grab().toImage().pixelColor(x, y); };
        const QColor white = tallyfernFieldColors().light;
        expectNear(pixel(80, 40), white, "inside");
        // (0, 0) is outside the rounded corner, where the host's green shows through.
        expectNear(pixel(0, 0), Qt::green, "a corner outside the rounding");
        // The edge pixels are half field, half green beneath the border; their green channel is the
        // same either way and shows the border's 12 % of the text colour.
        const int borderGreen = over(tallyfernBorder(Appearance::light), white).green();
        EXPECT_NEAR(pixel(80, 0).green(), borderGreen, 3) << "the top border";
        EXPECT_NEAR(pixel(0, 40).green(), borderGreen, 3) << "the left border";
        expectNear(pixel(80, 1), white, "inside the border");

        // Set back to light so the next widget kind starts in the same appearance as the first.
        appearance.set(Appearance::dark);
        expectNear(pixel(80, 40), tallyfernFieldColors().dark, "inside, dark");
        appearance.set(Appearance::light);
    }
}

TEST(TallyfernInputStyle, FollowingEndsWithTheField)
{
    FixedAppearance appearance(Appearance::light);
    auto field = std::make_unique<QLineEdit>();
    applyTallyfernInputStyle(field.get());
    // The style is applied twice before the field is destroyed, and the appearance then changes
    // twice after it is gone.
    applyTallyfernInputStyle(field.get());
    field.reset();
    appearance.set(Appearance::dark);
    appearance.set(Appearance::light);
}
