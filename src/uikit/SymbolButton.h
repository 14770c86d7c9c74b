#pragma once

#include <QColor>
#include <QIcon>
#include <QSize>
#include <QString>

class QToolButton;
class QWidget;

namespace tallyfern {

// A button that is one of the application's symbols and nothing more: no bevel or hover box of
// the style, a pointing-hand cursor, the symbol at a fixed size. It never takes the keyboard
// focus, so the list or field that has it keeps its keys. The owner sets the icon, as its
// colours can change.
struct SymbolButton {
    struct Shape {
        int symbolSize = 16;
        // The area that takes clicks; empty: the style's size for the symbol.
        QSize hitArea {};
        QString accessibleName {};
        QString toolTip {};
    };

    static QToolButton* make(const Shape& shape, QWidget* parent);

    // The symbol in `colour`, drawn at `disabledOpacity` of it while the button is disabled.
    static QIcon fadingIcon(
        const QString& symbol, const QColor& colour, int pixelSize, qreal disabledOpacity, qreal devicePixelRatio);
};

} // namespace tallyfern
