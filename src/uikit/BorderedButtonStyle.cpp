/*
 * Styles a push button with a style sheet built from the kit's colours for the current appearance:
 * text, field background, outline, hover, pressed and disabled states. makeBorderedButton()
 * creates the button, applies the style once and reapplies it on every DesktopAppearance change.
 */
#include "BorderedButtonStyle.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QPushButton>

namespace tallyfern {

void applyBorderedButtonStyle(QPushButton* button)
{
    // Read once per call: the colours are baked into the sheet, so a later appearance change needs
    // another call.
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

QPushButton* makeBorderedButton(const QString& name, const QString& title, QWidget* parent)
{
    auto* button = new QPushButton(title, parent);
    button->setObjectName(name);
    button->setFont(TallyfernTypography::callout());
    // With neither flag set, Return in a dialog never presses this button.
    button->setAutoDefault(false);
    button->setDefault(false);
    applyBorderedButtonStyle(button);
    // The button is the context object, so the connection ends when the button is destroyed and
    // the lambda never sees a dangling pointer.
    QObject::connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, button,
        [button] { applyBorderedButtonStyle(button); });
    return button;
}

} // namespace tallyfern
