#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QString>

namespace tallyfern {

// The application's own small symbol images, drawn from SVG files under their symbol names
// ("chevron.left", "play.circle", ...) in one colour.
struct SymbolImage {
    // Whether a symbol of that name exists.
    static bool exists(const QString& name);
    // The symbol at `pixelSize` logical pixels square in `colour`, for a device pixel ratio;
    // a null pixmap for an unknown name.
    static QPixmap pixmap(const QString& name, const QColor& colour, int pixelSize, qreal devicePixelRatio = 1.0);
    static QIcon icon(const QString& name, const QColor& colour, int pixelSize);
};

} // namespace tallyfern
