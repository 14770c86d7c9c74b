/*
 * Builds a form row of three children: a note editor that takes the spare width, then a duration
 * field and a running display of the same fixed size in the trailing slot. The running display
 * starts hidden, so a new row shows the duration field until setShowsRunningDuration(true) swaps
 * the two.
 */
#include "NoteDurationRow.h"

#include "DurationTextField.h"
#include "RunningDurationDisplay.h"
#include "TallyfernInputStyle.h"

#include <QHBoxLayout>
#include <QPlainTextEdit>

namespace tallyfern {

NoteDurationRow::NoteDurationRow(const Shape& shape, std::function<bool()> showSeconds, QWidget* parent)
    : QWidget(parent)
{
    // Zero margins keep the row's outer edges in line with the form around it; only `spacing`
    // separates the boxes.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(spacing);

    m_note = new QPlainTextEdit(this);
    m_note->setPlaceholderText(shape.notePlaceholder);
    m_note->setAccessibleName(QStringLiteral("Note"));
    QFont noteFont = m_note->font();
    // A pixel size rather than a point size keeps the note text at notePixelSize whatever the
    // screen's dots per inch.
    noteFont.setPixelSize(notePixelSize);
    m_note->setFont(noteFont);
    // Tab moves on to the next control; long notes wrap and scroll inside the box.
    m_note->setTabChangesFocus(true);
    m_note->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    m_note->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_note->setFixedHeight(boxHeight);
    m_note->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    applyTallyfernInputStyle(m_note);

    m_duration = new DurationTextField(shape.durationFont, std::move(showSeconds), this);
    m_duration->setFixedSize(shape.durationWidth, boxHeight);

    m_running = new RunningDurationDisplay(shape.durationFont, this);
    m_running->setFixedSize(shape.durationWidth, boxHeight);
    m_running->hide();

    // Stretch 1 on the note and 0 on the others gives all spare width to the note, while the two
    // trailing boxes keep shape.durationWidth.
    row->addWidget(m_note, 1, Qt::AlignTop);
    row->addWidget(m_duration, 0, Qt::AlignTop);
    row->addWidget(m_running, 0, Qt::AlignTop);
}

void NoteDurationRow::setShowsRunningDuration(bool shows)
{
    // The two visibilities are always opposite, so exactly one box fills the trailing slot; a
    // hidden widget takes no room in the box layout, so the note's width stays the same.
    m_duration->setVisible(!shows);
    m_running->setVisible(shows);
}

} // namespace tallyfern
