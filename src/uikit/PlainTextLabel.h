#pragma once

#include <QFont>
#include <QString>

class QLabel;
class QWidget;

namespace tallyfern {

// A wrapping label named `name` (for tests and accessibility tools) that shows its text as
// written, never as markup: names and messages come from outside.
QLabel* makePlainTextLabel(const QString& name, const QFont& font, QWidget* parent);

} // namespace tallyfern
