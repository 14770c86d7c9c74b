/*
 * Shows, under a duration field, how its text reads, recolouring it whenever DesktopAppearance
 * changes. setDurationText() works out the reading and whether it exceeds a day, then sets text,
 * accessible name, weight, colour and visibility in one pass.
 */
#include "DurationReading.h"

#include "DesktopAppearance.h"
#include "DurationInput.h"
#include "TallyfernColors.h"

#include <QApplication>

namespace tallyfern {

DurationReading::DurationReading(QWidget* parent)
    : QLabel(parent)
{
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignTrailing | Qt::AlignVCenter);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The application font at the caption pixel size, whatever size it had.
    QFont font = QApplication::font();
    font.setPixelSize(captionPixelSize);
    setFont(font);
    applyColour();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] { applyColour(); });
    hide();
}

void DurationReading::setDurationText(const QString& text)
{
    const std::optional<QString> reading = DurationInput::describe(text);
    const std::optional<qint64> seconds = DurationInput::parse(text);
    // Over a day only when the text both reads and parses.
    m_overADay = reading && seconds && DurationInput::isOverADay(*seconds);
    setText(reading.value_or(QString()));
    setAccessibleName(reading ? QStringLiteral("Reads as ") + *reading : QString());
    QFont bolder = font();
    bolder.setBold(m_overADay);
    // Only the weight changes; the size set in the constructor stays.
    setFont(bolder);
    // Must follow the m_overADay update, since it picks the colour from it.
    applyColour();
    setVisible(reading.has_value());
}

QColor DurationReading::overADayColour()
{
    return QColor(138, 90, 18);
}

void DurationReading::applyColour()
{
    QPalette colours = palette();
    colours.setColor(QPalette::WindowText, m_overADay ? overADayColour() : tallyfernSecondaryLabel());
    setPalette(colours);
}

} // namespace tallyfern
