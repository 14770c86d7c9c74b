/*
 * A warning row with an icon and a fixed message, laid out in a horizontal box. applyColours()
 * renders the icon pixmap and tints the text, and runs again on every DesktopAppearance change.
 */
#include "DurationWarning.h"

#include "DesktopAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tallyfern {

namespace {

constexpr int symbolSpacing = 5;

} // namespace

DurationWarning::DurationWarning(QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(symbolSpacing);
    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(symbolSize, symbolSize);
    m_text = new QLabel(message(), this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setFont(TallyfernTypography::caption());
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // The text takes stretch 1, so it gets the width left after the fixed-size icon.
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    // Fixed vertically, so a layout never stretches the row taller than its content.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &DurationWarning::applyColours);
}

QString DurationWarning::message()
{
    return QStringLiteral("Enter a duration such as 1.5, 1:30 or 90m.");
}

void DurationWarning::applyColours()
{
    const QColor orange = systemOrange();
    // Rendered at the device pixel ratio of the moment, and rebuilt only when the appearance
    // changes.
    m_symbol->setPixmap(
        SymbolImage::pixmap(QStringLiteral("exclamationmark.triangle"), orange, symbolSize, devicePixelRatioF()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, orange);
    m_text->setPalette(palette);
}

} // namespace tallyfern
