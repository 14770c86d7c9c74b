/*
 * Builds the delete confirmation card: a red trash heading with a fixed message, then Cancel and
 * Delete at the trailing edge. The Delete handler and cancel() both check m_isBusy before raising
 * a callback, and setBusy keeps that flag and the buttons' enabled state together, so nothing is
 * raised while a command runs.
 */
#include "DeleteEntryConfirmationView.h"

#include "PromptCardButton.h"
#include "PromptCardHeading.h"
#include "TallyfernColors.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int padding = 22;
constexpr int sectionSpacing = 18;
constexpr int buttonSpacing = 10;

} // namespace

DeleteEntryConfirmationView::DeleteEntryConfirmationView(
    bool isBusy, std::function<void()> onCancel, std::function<void()> onDelete, QWidget* parent)
    : TallyfernPromptSurface(parent)
    , m_isBusy(isBusy)
    , m_onCancel(std::move(onCancel))
    , m_onDelete(std::move(onDelete))
{
    // The width is fixed; sizeHint asks the layout for its height at that same width.
    setFixedWidth(cardWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    auto* heading
        = new PromptCardHeading(QStringLiteral("trash"), systemRed, QStringLiteral("Delete time entry?"), this);
    m_title = heading->title();
    m_message = heading->message();
    m_message->setText(QStringLiteral("This removes the selected stopped entry. This cannot be undone."));
    column->addWidget(heading);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    // The stretch pushes both buttons to the trailing edge, Cancel before Delete.
    buttons->addStretch(1);
    m_cancel = new PromptCardButton(PromptCardButton::Style::bordered, QStringLiteral("Cancel"), nullptr, this);
    m_delete = new PromptCardButton(PromptCardButton::Style::prominent, QStringLiteral("Delete"), systemRed, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        // Nothing is raised while busy, nor when no callback was given.
        if (!m_isBusy && m_onDelete)
            m_onDelete();
    });

    // Runs after the buttons exist, so their enabled state follows the initial flag.
    setBusy(isBusy);
}

void DeleteEntryConfirmationView::setBusy(bool isBusy)
{
    m_isBusy = isBusy;
    m_cancel->setEnabled(!isBusy);
    m_delete->setEnabled(!isBusy);
}

void DeleteEntryConfirmationView::cancel()
{
    if (!m_isBusy && m_onCancel)
        m_onCancel();
}

QPushButton* DeleteEntryConfirmationView::cancelButton() const
{
    return m_cancel;
}

QPushButton* DeleteEntryConfirmationView::deleteButton() const
{
    return m_delete;
}

QSize DeleteEntryConfirmationView::sizeHint() const
{
    return { cardWidth, heightForWidth(cardWidth) };
}

} // namespace tallyfern
