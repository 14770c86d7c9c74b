/*
 * Sets one button's style sheet from the colours of the appearance current at the call:
 * label-coloured text on the field colour inside a faint outline, tints for hover and pressed, and
 * dimmed colours when disabled. The colours are fixed into the sheet, so the call must be repeated
 * after the appearance changes.
 */
#include "BorderedButtonStyle.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"

#include <QPushButton>

namespace tallyfern {

void applyBorderedButtonStyle(QPushButton* button)
{
    // Read once, so every colour in the sheet belongs to the same appearance.
    const Appearance appearance = DesktopAppearance::instance().current();
    button->setStyleSheet(
        QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                       " padding: 3px 10px; }"
                       " QPushButton:hover { background: %4; }"
                       " QPushButton:pressed { background: %5; }"
                       " QPushButton:disabled { color: %6; border-color: %7; }")
            .arg(styleSheetColour(tallyfernLabel(appearance)),
                styleSheetColour(tallyfernFieldColors().resolve(appearance)),
                styleSheetColour(withOpacity(tallyfernLabel(appearance), 0.25)), styleSheetColour(tallyfernHoverTint()),
                styleSheetColour(tallyfernSelectionTint()),
                styleSheetColour(withOpacity(tallyfernSecondaryLabel(appearance), 0.7)),
                styleSheetColour(withOpacity(tallyfernLabel(appearance), 0.12))));
}

} // namespace tallyfern
