#pragma once

class QWidget;

namespace tallyfern {

// Styles a single- or multi-line text field: no bezel of its own, padding of 10 pixels left and
// right and 9 top and bottom, the field colour in a rounded rectangle of radius 10 with a 1-pixel
// border. Sets no font and no height. Follows the desktop's appearance from then on.
void applyTallyfernInputStyle(QWidget* field);

} // namespace tallyfern
