/*
 * Builds a prompt card's heading as a row: the badge, then a column with the title label over a
 * word-wrapped message label, both shown as plain text. The constructor colours the labels once
 * and then again on every appearance change, so the texts track light and dark without the owner
 * doing anything.
 */
#include "PromptCardHeading.h"

#include "DesktopAppearance.h"
#include "PromptCardBadge.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int badgeSpacing = 14;
constexpr int textSpacing = 6;

} // namespace

PromptCardHeading::PromptCardHeading(const QString& symbol, QColor (*tint)(), const QString& title, QWidget* parent)
    : QWidget(parent)
{
    auto* heading = new QHBoxLayout(this);
    heading->setContentsMargins(0, 0, 0, 0);
    heading->setSpacing(badgeSpacing);
    // Pinned to the top, so a message that wraps over several lines grows the text column
    // downwards while the badge stays level with the title.
    heading->addWidget(new PromptCardBadge(symbol, tint, this), 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(textSpacing);
    m_title = new QLabel(title, this);
    // Plain text, so a title or message that happens to contain markup characters is shown as
    // written.
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TallyfernTypography::promptTitle());
    m_message = new QLabel(this);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setFont(TallyfernTypography::callout());
    m_message->setWordWrap(true);
    texts->addWidget(m_title);
    texts->addWidget(m_message);
    // A stretch of 1 gives the text column all the spare width, which the message's word wrap
    // needs to place its line breaks.
    heading->addLayout(texts, 1);

    // Called before connecting, so the labels have their colours from the start and not only after
    // the first change.
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &PromptCardHeading::applyColours);
}

void PromptCardHeading::applyColours()
{
    // Only WindowText is changed, on a copy of each label's palette, so the labels' other roles
    // stay as inherited.
    QPalette title = m_title->palette();
    title.setColor(QPalette::WindowText, tallyfernLabel());
    m_title->setPalette(title);
    QPalette message = m_message->palette();
    message.setColor(QPalette::WindowText, tallyfernSecondaryLabel());
    m_message->setPalette(message);
}

} // namespace tallyfern
