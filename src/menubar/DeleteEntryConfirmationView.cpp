#include "DeleteEntryConfirmationView.h"

#include "DesktopAppearance.h"
#include "PromptCardBadge.h"
#include "PromptCardButton.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int padding = 22;
constexpr int sectionSpacing = 18;
constexpr int badgeSpacing = 14;
constexpr int textSpacing = 6;
constexpr int buttonSpacing = 10;

} // namespace

DeleteEntryConfirmationView::DeleteEntryConfirmationView(
    bool isBusy, std::function<void()> onCancel, std::function<void()> onDelete, QWidget* parent)
    : TallyfernPromptSurface(parent)
    , m_isBusy(isBusy)
    , m_onCancel(std::move(onCancel))
    , m_onDelete(std::move(onDelete))
{
    setFixedWidth(cardWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    auto* heading = new QHBoxLayout;
    heading->setSpacing(badgeSpacing);
    heading->addWidget(new PromptCardBadge(QStringLiteral("trash"), systemRed, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_title = new QLabel(QStringLiteral("Delete time entry?"), this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TallyfernTypography::promptTitle());
    m_message = new QLabel(QStringLiteral("This removes the selected stopped entry. This cannot be undone."), this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(TallyfernTypography::callout());
    m_message->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    heading->addLayout(texts, 1);
    column->addLayout(heading);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    buttons->addStretch(1);
    m_cancel = new PromptCardButton(PromptCardButton::Style::bordered, QStringLiteral("Cancel"), nullptr, this);
    m_delete = new PromptCardButton(PromptCardButton::Style::prominent, QStringLiteral("Delete"), systemRed, this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_delete);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    connect(m_delete, &QPushButton::clicked, this, [this] {
        if (!m_isBusy && m_onDelete)
            m_onDelete();
    });

    setBusy(isBusy);
    applyColours();
    connect(
        &DesktopAppearance::instance(), &DesktopAppearance::changed, this, &DeleteEntryConfirmationView::applyColours);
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

void DeleteEntryConfirmationView::applyColours()
{
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, tallyfernLabel());
    m_title->setPalette(title);
    QPalette message = m_message->palette();
    message.setColor(QPalette::WindowText, tallyfernSecondaryLabel());
    m_message->setPalette(message);
}

} // namespace tallyfern
