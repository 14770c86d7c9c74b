#include "TallyfernInputStyle.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"

#include <QWidget>

namespace tallyfern {

namespace {

const char* const styledProperty = "tallyfernInputStyle";

// Only the field's own classes: a sheet on a widget also reaches its children, and a multi-line
// field's viewport and scroll bars keep their own look. The padding (with the border) keeps a
// multi-line field's viewport inside the rounded corners. A disabled field's text fades, as the
// desktop's own disabled text does, since the sheet's text colour would otherwise hold.
QString styleSheet()
{
    const QColor label = tallyfernLabel();
    return QStringLiteral("QLineEdit, QPlainTextEdit, QTextEdit {"
                          " border: 1px solid %1; border-radius: 10px; padding: 9px 10px;"
                          " background: %2; color: %3; selection-background-color: %4; selection-color: white; }"
                          " QLineEdit:disabled, QPlainTextEdit:disabled, QTextEdit:disabled { color: %5; }")
        .arg(styleSheetColour(tallyfernBorder()), styleSheetColour(tallyfernField()), styleSheetColour(label),
            styleSheetColour(tallyfernViolet()), styleSheetColour(withOpacity(label, 0.4)));
}

} // namespace

void applyTallyfernInputStyle(QWidget* field)
{
    field->setStyleSheet(styleSheet());
    if (field->property(styledProperty).toBool())
        return;
    field->setProperty(styledProperty, true);
    // The connection ends with the field.
    QObject::connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, field,
        [field] { field->setStyleSheet(styleSheet()); });
}

} // namespace tallyfern
