/*
 * Makes the flat, symbol-only tool buttons and their icons. make sets the button's size, names,
 * cursor and a sheet that strips its frame and background. fadingIcon renders the symbol twice:
 * once for the normal state and once faded for the disabled state.
 */
#include "SymbolButton.h"

#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QToolButton>

namespace tallyfern {

QToolButton* SymbolButton::make(const Shape& shape, QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setAutoRaise(true);
    button->setFocusPolicy(Qt::NoFocus);
    // An empty hit area leaves the button's size to the style.
    if (!shape.hitArea.isEmpty())
        button->setFixedSize(shape.hitArea);
    button->setIconSize(QSize(shape.symbolSize, shape.symbolSize));
    if (!shape.accessibleName.isEmpty())
        button->setAccessibleName(shape.accessibleName);
    if (!shape.toolTip.isEmpty())
        button->setToolTip(shape.toolTip);
    button->setCursor(Qt::PointingHandCursor);
    // The sheet removes the frame and hover background the style would otherwise draw for an
    // auto-raised button.
    button->setStyleSheet(QStringLiteral("QToolButton { border: none; background: transparent; }"));
    return button;
}

QIcon SymbolButton::fadingIcon(
    const QString& symbol, const QColor& colour, int pixelSize, qreal disabledOpacity, qreal devicePixelRatio)
{
    QIcon icon;
    icon.addPixmap(SymbolImage::pixmap(symbol, colour, pixelSize, devicePixelRatio), QIcon::Normal);
    // withOpacity multiplies the alpha, so an opaque colour at 0.3 draws at alpha 0.3. The faded
    // colour's RGBA differs from the normal one, so SymbolImage caches it as a separate pixmap.
    icon.addPixmap(SymbolImage::pixmap(symbol, withOpacity(colour, disabledOpacity), pixelSize, devicePixelRatio),
        QIcon::Disabled);
    return icon;
}

} // namespace tallyfern
