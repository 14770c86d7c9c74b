#include "DayHeaderBand.h"

#include "Clock.h"
#include "MenuBarDateLabel.h"
#include "MenuBarViewContext.h"
#include "SymbolButton.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPainter>
#include <QToolButton>

namespace tallyfern {

namespace {

// The symbols sit in a frame of this size, which is the whole clickable area.
constexpr QSize hitArea { 32, 44 };
constexpr int chevronSize = 16;
constexpr int calendarSize = 14;

} // namespace

DayHeaderBand::DayHeaderBand(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(7, 0, 7, 0);
    row->setSpacing(4);

    m_previous = makeButton(QStringLiteral("chevron.left"), chevronSize, QStringLiteral("Previous day"),
        QStringLiteral("Previous day (Left Arrow)"));
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setFont(TallyfernTypography::dateHeader());
    m_title->setAlignment(Qt::AlignCenter);
    QPalette white = m_title->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    m_title->setPalette(white);
    m_today = makeButton(
        QStringLiteral("calendar"), calendarSize, QStringLiteral("Go to today"), QStringLiteral("Go to today"));
    m_next = makeButton(QStringLiteral("chevron.right"), chevronSize, QStringLiteral("Next day"),
        QStringLiteral("Next day (Right Arrow)"));

    row->addWidget(m_previous);
    row->addStretch(1);
    row->addWidget(m_title);
    row->addStretch(1);
    row->addWidget(m_today);
    row->addWidget(m_next);

    connect(m_previous, &QToolButton::clicked, this, [this] { m_context.moveSelectedDay(-1); });
    connect(m_next, &QToolButton::clicked, this, [this] { m_context.moveSelectedDay(1); });
    connect(m_today, &QToolButton::clicked, this, [this] { m_context.goToToday(); });
}

void DayHeaderBand::render()
{
    const OrganizationCalendar calendar = m_context.calendar();
    const QString text
        = MenuBarDateLabel::title(m_context.viewState().selectedDate, m_context.clock().now(), calendar, QLocale());
    if (m_title->text() != text)
        m_title->setText(text);
    const bool canMove = !m_context.isAuxiliaryPresented();
    m_previous->setEnabled(canMove);
    m_next->setEnabled(canMove);
}

QString DayHeaderBand::title() const
{
    return m_title->text();
}

void DayHeaderBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernHeaderGradient(QRectF(rect())));
}

QToolButton* DayHeaderBand::makeButton(const QString& symbol, int symbolSize, const QString& name, const QString& help)
{
    QToolButton* button = SymbolButton::make(
        { .symbolSize = symbolSize, .hitArea = hitArea, .accessibleName = name, .toolTip = help }, this);
    button->setIcon(SymbolButton::fadingIcon(symbol, Qt::white, symbolSize, 0.45, devicePixelRatioF()));
    return button;
}

} // namespace tallyfern
