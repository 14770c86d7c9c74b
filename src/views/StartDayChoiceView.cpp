/*
 * Builds the start-day card: a heading with a fixed title and an explanation, over a row of
 * Cancel, the button naming the entry's day, and the prominent Start today. After construction,
 * only the busy and can-start-today flags change. setBusy and setCanStartToday store them and call
 * render, which sets each button's enabled state and rewrites the explanation. Clicks and the
 * keyboard paths check the same flags, so an action that is disabled also does nothing when called
 * directly.
 */
#include "StartDayChoiceView.h"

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

// Passed uncalled as the tint source for the heading and for Start today; the bordered buttons get
// none.
QColor violet()
{
    return tallyfernViolet();
}

// A button text shows `&` as itself, not as a mnemonic.
QString buttonText(const QString& text)
{
    // Each ampersand doubles: "Start on A&B" becomes "Start on A&&B", which the button shows as
    // "Start on A&B".
    QString escaped = text;
    return escaped.replace(QLatin1Char('&'), QStringLiteral("&&"));
}

} // namespace

StartDayChoiceView::StartDayChoiceView(const QString& dayLabel, bool canStartToday, bool isBusy,
    std::function<void()> onCancel, std::function<void()> onStartOnOriginalDay, std::function<void()> onStartToday,
    QWidget* parent)
    : TallyfernPromptSurface(parent)
    , m_dayLabel(dayLabel)
    , m_canStartToday(canStartToday)
    , m_isBusy(isBusy)
    , m_onCancel(std::move(onCancel))
    , m_onStartOnOriginalDay(std::move(onStartOnOriginalDay))
    , m_onStartToday(std::move(onStartToday))
{
    // The width is fixed; only the height follows the wrapped explanation, through
    // hasHeightForWidth and sizeHint.
    setFixedWidth(cardWidth);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    auto* heading = new PromptCardHeading(
        QStringLiteral("calendar.badge.clock"), violet, QStringLiteral("Which day is this time for?"), this);
    m_title = heading->title();
    m_message = heading->message();
    column->addWidget(heading);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(buttonSpacing);
    m_cancel = new PromptCardButton(PromptCardButton::Style::bordered, QStringLiteral("Cancel"), nullptr, this);
    m_startOnOriginalDay = new PromptCardButton(
        PromptCardButton::Style::bordered, buttonText(QStringLiteral("Start on ") + dayLabel), nullptr, this);
    m_startToday
        = new PromptCardButton(PromptCardButton::Style::prominent, QStringLiteral("Start today"), violet, this);
    // The card's Return action; the popover maps Return to `startToday()`.
    m_startToday->setDefault(true);
    buttons->addWidget(m_cancel);
    // The spacing on either side of the stretch keeps "Cancel" well over 8 pixels from the others.
    buttons->addStretch(1);
    buttons->addWidget(m_startOnOriginalDay);
    buttons->addWidget(m_startToday);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, [this] { cancel(); });
    // This button has no public method, so its busy guard is written here. It stays enabled when
    // the entry cannot start today.
    connect(m_startOnOriginalDay, &QPushButton::clicked, this, [this] {
        if (!m_isBusy && m_onStartOnOriginalDay)
            m_onStartOnOriginalDay();
    });
    connect(m_startToday, &QPushButton::clicked, this, [this] { startToday(); });

    // Fills the explanation and the button states from the constructor's flags.
    render();
}

QString StartDayChoiceView::explanation(const QString& dayLabel, bool canStartToday)
{
    // With dayLabel "Yesterday" and no start today, the text ends "can only continue on
    // Yesterday."
    if (canStartToday)
        return QStringLiteral("Start on ") + dayLabel
            + QStringLiteral(" adds to that entry and keeps the time on that day. Start today records it under today "
                             "instead, carrying on from today's entry for this work if there already is one.");
    return QStringLiteral("Its project or task is no longer assigned to you, so this entry can only continue on ")
        + dayLabel + QStringLiteral(".");
}

void StartDayChoiceView::setBusy(bool isBusy)
{
    m_isBusy = isBusy;
    render();
}

void StartDayChoiceView::setCanStartToday(bool canStartToday)
{
    m_canStartToday = canStartToday;
    render();
}

void StartDayChoiceView::cancel()
{
    if (!m_isBusy && m_onCancel)
        m_onCancel();
}

void StartDayChoiceView::startToday()
{
    // Checks the same conditions that enable the button, so Return cannot start today while the
    // button is disabled.
    if (!m_isBusy && m_canStartToday && m_onStartToday)
        m_onStartToday();
}

QPushButton* StartDayChoiceView::cancelButton() const
{
    return m_cancel;
}

QPushButton* StartDayChoiceView::startOnOriginalDayButton() const
{
    return m_startOnOriginalDay;
}

QPushButton* StartDayChoiceView::startTodayButton() const
{
    return m_startToday;
}

QSize StartDayChoiceView::sizeHint() const
{
    // The height is what the layout needs at the card's fixed width, so the hint grows with a
    // longer explanation.
    return { cardWidth, heightForWidth(cardWidth) };
}

void StartDayChoiceView::render()
{
    m_cancel->setEnabled(!m_isBusy);
    m_startOnOriginalDay->setEnabled(!m_isBusy);
    // Start today needs both conditions; the other two buttons depend on busy alone.
    m_startToday->setEnabled(!m_isBusy && m_canStartToday);
    const QString text = explanation();
    // Set only on change, so repeated setBusy calls leave the wrapped label as it is.
    if (m_message->text() != text)
        m_message->setText(text);
}

} // namespace tallyfern
