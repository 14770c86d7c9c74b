/*
 * Copies the widget's palette, sets WindowText and Text to one colour for every colour group, and
 * sets the palette back, so all other roles keep their values.
 */
#include "TextColour.h"

#include <QPalette>
#include <QWidget>

namespace tallyfern {

void setTextColour(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::Text, colour);
    widget->setPalette(palette);
}

} // namespace tallyfern
