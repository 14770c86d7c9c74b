#pragma once

class QWidget;

namespace tallyfern {

// Called first thing in a form's destructor, while the form is still whole. A field that holds the
// keyboard focus loses it now, so that what it does on losing it (a duration field tidies its text)
// reaches the form in one piece rather than half-way through its destruction; then the form stops
// hearing from its fields, which go on emitting as they come down after it.
void releaseFormFields(QWidget* form);

} // namespace tallyfern
