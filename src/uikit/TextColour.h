#pragma once

#include <QColor>

class QWidget;

namespace tallyfern {

// Gives a label (or a text field) its text colour, for both its plain and its edit text, and
// keeps the rest of its palette.
void setTextColour(QWidget* widget, const QColor& colour);

} // namespace tallyfern
