/*
 * Paints a prompt card as a rounded panel with a soft drop shadow and a hairline border. The
 * widget fills its rounded shape with the panel colour. A graphics effect installed on it then
 * takes the rendered pixmap, children included, draws a blurred shadow beneath it, cuts the
 * content to the rounded shape and strokes the border over the edge. The shadow is a float alpha
 * buffer blurred by three horizontal and vertical box-blur passes, cached in the effect until the
 * card's size or device pixel ratio changes. Appearance changes trigger a repaint, so the panel
 * and border colours are read again.
 */
#include "TallyfernPromptSurface.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"

#include <QGraphicsEffect>
#include <QPainter>
#include <QPainterPath>

#include <vector>

namespace tallyfern {

namespace {

// The blurred alpha is scaled by this, so the darkest shadow pixel is 255 × 0.2 ≈ 51.
constexpr qreal shadowOpacity = 0.2;
constexpr qreal shadowBlurRadius = 18;
// The shadow is only shifted down, never sideways.
constexpr qreal shadowOffsetY = 8;
constexpr qreal borderWidth = 1;

QPainterPath cardShape(const QRectF& card)
{
    QPainterPath path;
    path.addRoundedRect(card, TallyfernPromptSurface::cornerRadius, TallyfernPromptSurface::cornerRadius);
    return path;
}

// One box blur along lines of `length` values; `at(line, i)` is the value's index. Outside the
// image counts as transparent.
template <class Index> void boxBlurPass(std::vector<float>& values, int lines, int length, int radius, Index at)
{
    // Each line is copied first because the pass writes its results in place, while the sliding
    // window still needs the original values.
    std::vector<float> line(size_t(length), 0.0f);
    // The divisor stays 2r + 1 even near the ends, so missing neighbours count as zero and the
    // edges fade out; a radius of 9 divides by 19.
    const float window = float(2 * radius + 1);
    for (int l = 0; l < lines; ++l) {
        for (int i = 0; i < length; ++i)
            line[size_t(i)] = values[at(l, i)];
        float sum = 0;
        // The sum is primed with the first `radius` values, so at i = 0 adding line[radius]
        // completes the window from 0 to radius.
        for (int i = 0; i < radius && i < length; ++i)
            sum += line[size_t(i)];
        // Each step adds the value entering at i + radius, writes the average, then drops the
        // value at i − radius. For radius 1 and the line [0, 3, 0], the steps give sums 3, 3, 3,
        // so the result is [1, 1, 1].
        for (int i = 0; i < length; ++i) {
            if (i + radius < length)
                sum += line[size_t(i + radius)];
            values[at(l, i)] = sum / window;
            if (i - radius >= 0)
                sum -= line[size_t(i - radius)];
        }
    }
}

// The shadow of a card of `size`, as an image `extent` larger on every side: the card's shape,
// blurred by three box blurs (close to a Gaussian of half the blur radius) and faded.
QImage makeShadow(const QSizeF& size, qreal extent, qreal devicePixelRatio)
{
    // For example, a 300 × 120 card with an extent of 18 at ratio 2 gives a 672 × 312 pixel image.
    const QSize pixels = ((size + QSizeF(2 * extent, 2 * extent)) * devicePixelRatio).toSize();
    QImage shape(pixels, QImage::Format_ARGB32_Premultiplied);
    shape.fill(Qt::transparent);
    {
        QPainter painter(&shape);
        painter.setRenderHint(QPainter::Antialiasing);
        // After scaling, the card is drawn in logical units, so it lands at (extent, extent) at
        // any ratio.
        painter.scale(devicePixelRatio, devicePixelRatio);
        painter.fillPath(cardShape(QRectF(QPointF(extent, extent), size)), Qt::black);
    }
    const int width = pixels.width();
    const int height = pixels.height();
    std::vector<float> alpha(size_t(width) * size_t(height));
    for (int y = 0; y < height; ++y) {
        // Each pixel of this format is one QRgb, so qAlpha reads the shape's antialiased coverage
        // directly.
        const QRgb* row = reinterpret_cast<const QRgb*>(shape.constScanLine(y));
        for (int x = 0; x < width; ++x)
            alpha[size_t(y) * size_t(width) + size_t(x)] = float(qAlpha(row[x]));
    }
    // Half the blur radius, in device pixels: 18 / 2 = 9 at ratio 1 and 18 at ratio 2, never below
    // 1.
    const int radius = qMax(1, qRound(shadowBlurRadius / 2 * devicePixelRatio));
    for (int pass = 0; pass < 3; ++pass) {
        // A horizontal pass over the rows, then a vertical pass over the columns with the index
        // lambda's arguments swapped, repeated three times.
        boxBlurPass(
            alpha, height, width, radius, [width](int y, int x) { return size_t(y) * size_t(width) + size_t(x); });
        boxBlurPass(
            alpha, width, height, radius, [width](int x, int y) { return size_t(y) * size_t(width) + size_t(x); });
    }
    QImage shadow(pixels, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(shadow.scanLine(y));
        for (int x = 0; x < width; ++x) {
            // Rounding and then bounding keeps the result within 0 to 255 for any float the blur
            // produced.
            const int a = qBound(0, qRound(alpha[size_t(y) * size_t(width) + size_t(x)] * shadowOpacity), 255);
            // Black has all colour components at zero, so the same value is correct whether or not
            // it is read as premultiplied.
            row[x] = qRgba(0, 0, 0, a);
        }
    }
    shadow.setDevicePixelRatio(devicePixelRatio);
    return shadow;
}

// Draws the card: its shadow, then the card with its children cut to the rounded shape, then the
// border over the edge.
class SurfaceEffect : public QGraphicsEffect {
public:
    using QGraphicsEffect::QGraphicsEffect;

protected:
    // The drawing reaches beyond the widget: the shadow box is shifted 8 down and grown by 18 on
    // every side, and the border extends half its width outside the edge. For a 300 × 120 rect at
    // the origin, the result spans x from −18 to 318 and y from −10 to 146.
    QRectF boundingRectFor(const QRectF& rect) const override
    {
        const QRectF shadow = rect.translated(0, shadowOffsetY).adjusted(-extent, -extent, extent, extent);
        const qreal halfBorder = borderWidth / 2;
        return rect.adjusted(-halfBorder, -halfBorder, halfBorder, halfBorder).united(shadow);
    }

    void draw(QPainter* painter) override
    {
        QPoint offset;
        // NoPad returns the source at its own bounds, and `offset` receives its position in
        // logical coordinates.
        const QPixmap source = sourcePixmap(Qt::LogicalCoordinates, &offset, QGraphicsEffect::NoPad);
        if (source.isNull())
            return;
        const qreal ratio = source.devicePixelRatio();
        // The card's rect is in logical units, so a 600 × 240 pixmap at ratio 2 gives a 300 × 120
        // card.
        const QRectF card(offset, QSizeF(source.size()) / ratio);

        painter->save();
        // The shadow image's top-left sits 18 to the left of the card and 8 − 18 = −10 above it,
        // matching boundingRectFor.
        painter->drawImage(card.topLeft() + QPointF(-extent, shadowOffsetY - extent), shadow(card.size(), ratio));

        // The content is converted to a premultiplied format, which the DestinationIn cut below
        // paints into.
        QImage content = source.toImage().convertToFormat(QImage::Format_ARGB32_Premultiplied);
        {
            // The mask has the content's pixel size and is painted in logical units after scaling,
            // with the card's shape at the origin.
            QImage mask(content.size(), QImage::Format_ARGB32_Premultiplied);
            mask.fill(Qt::transparent);
            QPainter maskPainter(&mask);
            maskPainter.setRenderHint(QPainter::Antialiasing);
            maskPainter.scale(ratio, ratio);
            maskPainter.fillPath(cardShape(QRectF(QPointF(), card.size())), Qt::black);
            maskPainter.end();
            QPainter cut(&content);
            // DestinationIn keeps the content only where the mask is opaque, so the corners are
            // cut away and the rounded edges stay antialiased.
            cut.setCompositionMode(QPainter::CompositionMode_DestinationIn);
            cut.drawImage(0, 0, mask);
        }
        // With its ratio set, the content is drawn at the card's logical size.
        content.setDevicePixelRatio(ratio);
        painter->drawImage(card.topLeft(), content);

        painter->setRenderHint(QPainter::Antialiasing);
        // The border colour is read at draw time, so it follows the appearance. The 1-pixel pen is
        // centred on the edge, half of it outside, which is why boundingRectFor adds half the
        // border width.
        QPen border(tallyfernBorder(), borderWidth, Qt::SolidLine, Qt::FlatCap, Qt::MiterJoin);
        border.setMiterLimit(10);
        painter->setPen(border);
        painter->setBrush(Qt::NoBrush);
        painter->drawPath(cardShape(card));
        // Restoring undoes the render hint, pen and brush set here, so painting after the effect
        // is unaffected.
        painter->restore();
    }

private:
    // The shadow image and the bounding rect both reach this far beyond the card on every side.
    static constexpr qreal extent = shadowBlurRadius;

    const QImage& shadow(const QSizeF& size, qreal ratio)
    {
        // A new shadow is made only when the size or ratio changed, so repeated draws at one size
        // reuse the blurred image. The null check covers the first draw, when the size and ratio
        // are still unset.
        if (m_shadow.isNull() || m_shadowSize != size || m_shadowRatio != ratio) {
            m_shadow = makeShadow(size, extent, ratio);
            m_shadowSize = size;
            m_shadowRatio = ratio;
        }
        return m_shadow;
    }

    QImage m_shadow;
    QSizeF m_shadowSize;
    qreal m_shadowRatio = 0;
};

} // namespace

TallyfernPromptSurface::TallyfernPromptSurface(QWidget* parent)
    : QWidget(parent)
{
    // The widget takes ownership of the effect.
    setGraphicsEffect(new SurfaceEffect(this));
    // The repaint on an appearance change makes both paintEvent and the effect read the panel and
    // border colours again.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, qOverload<>(&QWidget::update));
}

void TallyfernPromptSurface::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Only the rounded shape is filled, leaving the corners transparent, to match the cut the
    // effect applies to the children.
    painter.fillPath(cardShape(rect()), tallyfernPanel());
}

} // namespace tallyfern
