/*
 * Builds the header row: title, stretch, accessory slot, close button. The slot widget always
 * stays in the row and is shown only while setAccessory has given it content, so accessories can
 * come and go without rebuilding the row.
 */
#include "FormHeader.h"

#include "FormCloseButton.h"

#include <QHBoxLayout>
#include <QLabel>

namespace tallyfern {

namespace {

constexpr int sideInset = 18;
constexpr int topInset = 16;
constexpr int bottomInset = 14;
constexpr int spacing = 8;
constexpr int accessoryTrailingSpace = 6;

} // namespace

FormHeader::FormHeader(const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(sideInset, topInset, sideInset, bottomInset);
    row->setSpacing(spacing);

    m_title = new QLabel(title, this);
    m_title->setObjectName(QStringLiteral("title"));
    // Plain text, so characters that look like markup in a title show literally.
    m_title->setTextFormat(Qt::PlainText);
    QFont font = m_title->font();
    font.setPixelSize(titlePixelSize);
    font.setWeight(QFont::DemiBold);
    m_title->setFont(font);
    m_accessorySlot = new QWidget(this);
    auto* slot = new QHBoxLayout(m_accessorySlot);
    // Once the slot is shown, this margin adds 6 pixels to the row's 8-pixel spacing, leaving 14
    // before the close button.
    slot->setContentsMargins(0, 0, accessoryTrailingSpace, 0);
    slot->setSpacing(0);
    m_accessorySlot->hide();
    m_close = new FormCloseButton(this);

    row->addWidget(m_title, 0, Qt::AlignVCenter);
    row->addStretch(1);
    row->addWidget(m_accessorySlot, 0, Qt::AlignVCenter);
    row->addWidget(m_close, 0, Qt::AlignVCenter);
}

void FormHeader::setTitle(const QString& title)
{
    if (m_title->text() != title)
        m_title->setText(title);
}

void FormHeader::setAccessory(QWidget* accessory)
{
    // m_accessory is a QPointer: if the old accessory is already gone it reads null and the delete
    // does nothing. Passing null removes the old accessory and hides the slot.
    delete m_accessory;
    m_accessory = accessory;
    m_accessorySlot->setVisible(accessory != nullptr);
    if (accessory)
        m_accessorySlot->layout()->addWidget(accessory);
}

} // namespace tallyfern
