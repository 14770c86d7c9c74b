#pragma once

class QPushButton;
class QString;
class QWidget;

namespace tallyfern {

// The plain bordered buttons of the review and idle panels, in the colours of the current appearance:
// the field colour inside a thin outline, with room on either side of the title. Applied again
// after every change of appearance.
void applyBorderedButtonStyle(QPushButton* button);

// A bordered button in the callout font whose style follows the appearance; Return in its window
// presses it only on purpose, never as a default.
QPushButton* makeBorderedButton(const QString& name, const QString& title, QWidget* parent);

} // namespace tallyfern
