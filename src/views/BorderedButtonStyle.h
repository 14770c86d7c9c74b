#pragma once

class QPushButton;

namespace tallyfern {

// The plain bordered buttons of the review and idle panels, in the colours of the current appearance:
// the field colour inside a thin outline, with room on either side of the title. Applied again
// after every change of appearance.
void applyBorderedButtonStyle(QPushButton* button);

} // namespace tallyfern
