/*
 * Lays out the footer row and styles its action button. The divider is not a child widget:
 * paintEvent draws it into the strip that the top margin keeps free.
 */
#include "FormFooter.h"

#include "TallyfernColors.h"
#include "WorkDatePicker.h"

#include <QHBoxLayout>
#include <QPainter>
#include <QPushButton>

namespace tallyfern {

namespace {

constexpr int sideInset = 18;
constexpr int verticalInset = 12;
constexpr int dividerHeight = 1;
constexpr int spacing = 8;

} // namespace

FormFooter::FormFooter(const OrganizationCalendar& calendar, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    // The divider's pixel is added to the top margin, so the controls sit 12 pixels below the line
    // rather than over it.
    row->setContentsMargins(sideInset, dividerHeight + verticalInset, sideInset, verticalInset);
    row->setSpacing(spacing);

    m_datePicker = new WorkDatePicker(calendar, this);
    QFont dateFont = m_datePicker->font();
    dateFont.setPixelSize(datePixelSize);
    dateFont.setWeight(QFont::Medium);
    m_datePicker->setFont(dateFont);

    m_action = new QPushButton(this);
    m_action->setObjectName(QStringLiteral("action"));
    // Both are off: with autoDefault on, the button would become the default while it had the
    // focus, and Return would press it.
    m_action->setAutoDefault(false);
    m_action->setDefault(false);
    QFont buttonFont = m_action->font();
    buttonFont.setPixelSize(buttonPixelSize);
    buttonFont.setWeight(QFont::Medium);
    m_action->setFont(buttonFont);
    // Tabbing reaches it; a click leaves the keyboard focus in the field that had it.
    m_action->setFocusPolicy(Qt::TabFocus);
    applyActionStyle(m_action);

    row->addWidget(m_datePicker, 0, Qt::AlignVCenter);
    // The stretch pushes the action to the trailing edge whatever the width.
    row->addStretch(1);
    row->addWidget(m_action, 0, Qt::AlignVCenter);
}

void FormFooter::setActionTitle(const QString& title)
{
    if (m_action->text() != title)
        m_action->setText(title);
}

void FormFooter::applyActionStyle(QPushButton* button)
{
    // The violet and the white title read the same on light and dark surfaces.
    const QColor violet = tallyfernViolet();
    // Hover multiplies the violet's brightness by 1.12 and pressed divides it by 1.2. On focus the
    // 2-pixel border replaces 2 pixels of padding on each side (5 to 3, 14 to 12), so the button
    // keeps its size.
    button->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: 5px 14px; }"
                       " QPushButton:hover { background: %2; }"
                       " QPushButton:pressed { background: %3; }"
                       " QPushButton:focus { border: 2px solid %4; padding: 3px 12px; }"
                       " QPushButton:disabled { background: %5; color: %6; }")
            .arg(styleSheetColour(violet), styleSheetColour(violet.lighter(112)), styleSheetColour(violet.darker(120)),
                styleSheetColour(withOpacity(Qt::white, 0.6)), styleSheetColour(withOpacity(violet, 0.4)),
                styleSheetColour(withOpacity(Qt::white, 0.75))));
}

void FormFooter::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Painting ignores the layout's margins, so the line spans the full width inside the top
    // strip.
    painter.fillRect(QRect(0, 0, width(), dividerHeight), tallyfernBorder());
}

} // namespace tallyfern
