/*
 * Styles a prompt card's push button with a style sheet in one of two looks. The prominent look is
 * filled with the tint and has white text; the other is a field-coloured button with a thin border
 * in the label colour. applyStyle builds the sheet from the current colours, once in the
 * constructor and again on each DesktopAppearance change.
 */
#include "PromptCardButton.h"

#include "DesktopAppearance.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

namespace tallyfern {

PromptCardButton::PromptCardButton(Style style, const QString& title, QColor (*tint)(), QWidget* parent)
    : QPushButton(title, parent)
    , m_style(style)
    , m_tint(tint)
{
    // No focus and no auto-default, so a click leaves the focus where it was and the button never
    // becomes the default for Return.
    setFocusPolicy(Qt::NoFocus);
    setAutoDefault(false);
    QFont font = TallyfernTypography::formBody();
    if (style == Style::prominent)
        font.setWeight(QFont::Medium);
    setFont(font);
    applyStyle();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &PromptCardButton::applyStyle);
}

void PromptCardButton::applyStyle()
{
    // A prominent button given a null tint falls back to the plain look. Hover and press use the
    // tint lightened by factor 112 and darkened by factor 120.
    if (m_style == Style::prominent && m_tint) {
        const QColor tint = m_tint();
        setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                           " padding: 5px 14px; }"
                           " QPushButton:hover { background: %2; }"
                           " QPushButton:pressed { background: %3; }"
                           " QPushButton:disabled { background: %4; color: %5; }")
                .arg(styleSheetColour(tint), styleSheetColour(tint.lighter(112)), styleSheetColour(tint.darker(120)),
                    styleSheetColour(withOpacity(tint, 0.4)), styleSheetColour(withOpacity(Qt::white, 0.7))));
        return;
    }
    const QColor label = tallyfernLabel();
    // The plain look pads 1 pixel less on each side than the prominent one, which makes up for its
    // 1-pixel border, so both looks come out the same size.
    setStyleSheet(QStringLiteral("QPushButton { background: %1; color: %2; border: 1px solid %3; border-radius: 6px;"
                                 " padding: 4px 13px; }"
                                 " QPushButton:hover { background: %4; }"
                                 " QPushButton:pressed { background: %5; }"
                                 " QPushButton:disabled { color: %6; }")
                      .arg(styleSheetColour(tallyfernField()), styleSheetColour(label),
                          styleSheetColour(withOpacity(label, 0.22)), styleSheetColour(tallyfernHoverTint()),
                          styleSheetColour(tallyfernSelectionTint()), styleSheetColour(withOpacity(label, 0.35))));
}

} // namespace tallyfern
