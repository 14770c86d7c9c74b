#include "VioletIconButton.h"
#include "FixedAppearance.h"
#include "ProcessEvents.h"
#include "TallyfernColors.h"

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QWidget>

#include <gtest/gtest.h>

#include <algorithm>

using namespace tallyfern;

namespace {

using Style = VioletIconButtonStyle;

QColor over(const QColor& top, const QColor& bottom)
{
    const qreal a = top.alphaF();
    const auto channel = [a](qreal t, qreal b) { return float(t * a + b * (1 - a)); };
    return QColor::fromRgbF(channel(top.redF(), bottom.redF()), channel(top.greenF(), bottom.greenF()),
        channel(top.blueF(), bottom.blueF()));
}

bool near(const QColor& actual, const QColor& expected, int tolerance = 8)
{
    return qAbs(actual.red() - expected.red()) <= tolerance && qAbs(actual.green() - expected.green()) <= tolerance
        && qAbs(actual.blue() - expected.blue()) <= tolerance;
}

std::string describe(const QColor& colour)
{
    return colour.name().toStdString();
}

// A button on white, as its owner lays it out, and three pixels of it: one on the symbol (the
// solid ring of the stop symbol), one on the circle beside the symbol, and one near the circle's
// rim that a pressed (shrunken) circle no longer covers.
struct ButtonOnWhite {
    QWidget host;
    VioletIconButton* button = new VioletIconButton(QStringLiteral("stop.circle.fill"), &host);

    ButtonOnWhite()
    {
        QPalette palette = host.palette();
        palette.setColor(QPalette::Window, Qt::white);
        host.setPalette(palette);
        host.setAutoFillBackground(true);
        host.resize(Style::frameSize, Style::frameSize);
        button->setGeometry(0, 0, Style::frameSize, Style::frameSize);
        host.show();
    }

    struct Pixels {
        QColor symbol;
        QColor circle;
        QColor rim;
    };

    Pixels pixels()
    {
        const QImage image = host.grab().toImage();
        return { image.pixelColor(18, 14), image.pixelColor(4, 14), image.pixelColor(1, 14) };
    }

    // The pixels of a look, drawn on white.
    static Pixels expected(const Style::Look& look, bool rimCovered)
    {
        const QColor circle = over(look.circle, Qt::white);
        return { over(Style::labelColour(look.label), circle), circle, rimCovered ? circle : QColor(Qt::white) };
    }

    static bool matches(const Pixels& actual, const Pixels& wanted)
    {
        return near(actual.symbol, wanted.symbol) && near(actual.circle, wanted.circle) && near(actual.rim, wanted.rim);
    }

    void mouse(QEvent::Type type)
    {
        const QPointF centre(Style::frameSize / 2.0, Style::frameSize / 2.0);
        QMouseEvent event(type, centre, button->mapToGlobal(centre), Qt::LeftButton,
            type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(button, &event);
    }
};

} // namespace

TEST(VioletIconButtonStyle, PressedWinsOverHovered)
{
    QColor pressedCircle = tallyfernViolet();
    pressedCircle.setAlphaF(0.85f);
    struct Case {
        bool pressed;
        bool hovered;
        Style::Look look;
    };
    const Case cases[] = {
        { false, false, { Style::LabelColour::primary, QColor(Qt::transparent), 1.0 } },
        { false, true, { Style::LabelColour::violet, tallyfernHoverTint(), 1.0 } },
        { true, false, { Style::LabelColour::white, pressedCircle, 0.86 } },
        { true, true, { Style::LabelColour::white, pressedCircle, 0.86 } },
    };
    for (const Case& c : cases)
        EXPECT_EQ(Style::look(c.pressed, c.hovered), c.look) << "pressed " << c.pressed << ", hovered " << c.hovered;

    FixedAppearance appearance(Appearance::dark);
    EXPECT_EQ(Style::labelColour(Style::LabelColour::primary), tallyfernLabel(Appearance::dark));
    EXPECT_EQ(Style::labelColour(Style::LabelColour::white), QColor(Qt::white));
    EXPECT_EQ(Style::labelColour(Style::LabelColour::violet), tallyfernViolet());
}

TEST(VioletIconButton, DrawsEachStateAfterAShortAnimation)
{
    FixedAppearance appearance(Appearance::light);
    ButtonOnWhite b;
    using Pixels = ButtonOnWhite::Pixels;
    const Pixels idle = ButtonOnWhite::expected(Style::look(false, false), false);
    const Pixels hovered = ButtonOnWhite::expected(Style::look(false, true), true);
    const Pixels pressed = ButtonOnWhite::expected(Style::look(true, true), false);
    const auto settlesOn = [&b](const Pixels& wanted) {
        Pixels last;
        const bool settled = processEventsUntil([&] { return ButtonOnWhite::matches(last = b.pixels(), wanted); });
        if (!settled)
            ADD_FAILURE() << "symbol " << describe(last.symbol) << " (wanted " << describe(wanted.symbol)
                          << "), circle " << describe(last.circle) << " (" << describe(wanted.circle) << "), rim "
                          << describe(last.rim) << " (" << describe(wanted.rim) << ")";
        return settled;
    };

    ASSERT_TRUE(settlesOn(idle));
    // A change starts from the look before it.
    b.button->setHovered(true);
    EXPECT_TRUE(ButtonOnWhite::matches(b.pixels(), idle));
    ASSERT_TRUE(settlesOn(hovered));

    b.mouse(QEvent::MouseButtonPress);
    ASSERT_TRUE(b.button->isDown());
    ASSERT_TRUE(settlesOn(pressed));
    // Released while still hovered: back to the violet symbol on the tint, at full size.
    b.mouse(QEvent::MouseButtonRelease);
    ASSERT_TRUE(settlesOn(hovered));
    b.button->setHovered(false);
    ASSERT_TRUE(settlesOn(idle));

    // The primary symbol colour follows the appearance.
    appearance.set(Appearance::dark);
    const Pixels darkIdle = { over(tallyfernLabel(Appearance::dark), Qt::white), Qt::white, Qt::white };
    EXPECT_TRUE(settlesOn(darkIdle));
}

namespace {

// The largest difference of one colour channel between two images of the same size.
int largestDifference(const QImage& first, const QImage& second)
{
    int largest = 0;
    for (int y = 0; y < first.height(); ++y) {
        for (int x = 0; x < first.width(); ++x) {
            const QColor a = first.pixelColor(x, y);
            const QColor b = second.pixelColor(x, y);
            largest = std::max(
                { largest, qAbs(a.red() - b.red()), qAbs(a.green() - b.green()), qAbs(a.blue() - b.blue()) });
        }
    }
    return largest;
}

} // namespace

TEST(VioletIconButton, TurnsItsSymbolAboutItsCentreAndAnimatesTheTurn)
{
    FixedAppearance appearance(Appearance::light);
    ButtonOnWhite upright;
    ButtonOnWhite turned;
    for (ButtonOnWhite* b : { &upright, &turned })
        b->button->setSymbol(QStringLiteral("arrow.clockwise"));
    const QImage uprightImage = upright.host.grab().toImage();

    turned.button->setRotation(180);
    EXPECT_EQ(turned.button->rotation(), 180);
    // On screen, the turn is reached over a moment, not at once.
    EXPECT_EQ(turned.button->drawnRotation(), 0);
    ASSERT_TRUE(processEventsUntil([&] { return turned.button->drawnRotation() == 180; }));
    // A half turn about the frame's centre: the upright image upside down and mirrored.
    const QImage halfTurn = turned.host.grab().toImage();
    ASSERT_GT(largestDifference(halfTurn, uprightImage), 100) << "the symbol looks the same turned";
    EXPECT_LE(largestDifference(halfTurn, uprightImage.mirrored(true, true)), 24);

    // Turns add up; only the part beyond whole turns shows.
    turned.button->setRotation(540);
    EXPECT_EQ(turned.button->drawnRotation(), 180);
    ASSERT_TRUE(processEventsUntil([&] { return turned.button->drawnRotation() == 540; }));
    EXPECT_LE(largestDifference(turned.host.grab().toImage(), halfTurn), 4);

    // A hidden button turns at once.
    turned.host.hide();
    turned.button->setRotation(720);
    EXPECT_EQ(turned.button->drawnRotation(), 720);
    turned.host.show();
    EXPECT_LE(largestDifference(turned.host.grab().toImage(), uprightImage), 24);
}
