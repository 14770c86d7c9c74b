#include "WeekStripBand.h"

#include "Clock.h"
#include "DayCellButton.h"
#include "DurationFormatter.h"
#include "HoverTrackingView.h"
#include "MenuBarDerivations.h"
#include "MenuBarViewContext.h"
#include "SecondTicker.h"
#include "TallyfernColors.h"
#include "TrackerModel.h"
#include "WeekStripPresentation.h"

#include <QHBoxLayout>
#include <QLocale>
#include <QPainter>

#include <algorithm>

namespace tallyfern {

WeekStripBand::WeekStripBand(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 10, 12, 10);
    row->setSpacing(0);
    for (size_t index = 0; index < m_cells.size(); ++index) {
        auto* cell = new DayCellButton(this);
        m_cells[index] = cell;
        row->addWidget(cell, 1);
        m_hover[index] = std::make_unique<HoverTrackingView>(cell, [this, cell](bool hovered) {
            const Instant day = cell->presentation().day;
            m_context.updateViewState([&](MenuBarViewState& state) {
                if (hovered)
                    state.hoveredDay.enter(day);
                else
                    state.hoveredDay.leave(day);
            });
        });
        connect(cell, &DayCellButton::clicked, this, [this, cell] {
            const Instant day = cell->presentation().day;
            m_context.updateViewState([&](MenuBarViewState& state) { state.selectedDate = day; });
        });
    }
    connect(&m_context.ticker(), &SecondTicker::ticked, this, &WeekStripBand::tick);
}

WeekStripBand::~WeekStripBand() = default;

void WeekStripBand::render()
{
    const OrganizationCalendar calendar = m_context.calendar();
    const MenuBarViewState& state = m_context.viewState();
    const TrackerModel& model = m_context.model();
    WeekStripInputs inputs {
        .weekDays = menuBarWeekDays(calendar, state.selectedDate),
        .visibleWeekEntries = m_context.visibleWeekEntries(),
        .selectedDate = state.selectedDate,
        .hoveredDay = state.hoveredDay.value(),
        .now = m_context.clock().now(),
        .showSeconds = model.state().preferences.showTimerSeconds,
        .locale = QLocale(),
    };
    const std::vector<DayCellPresentation> cells = presentWeekStrip(inputs, calendar);
    for (size_t index = 0; index < m_cells.size(); ++index) {
        const bool shown = index < cells.size();
        if (shown)
            m_cells[index]->setPresentation(cells[index]);
        m_cells[index]->setVisible(shown);
    }
    // Totals change by themselves only while a timer runs, and only a shown strip redraws them.
    const bool running = std::any_of(inputs.visibleWeekEntries.begin(), inputs.visibleWeekEntries.end(),
        [](const TimeEntry& entry) { return entry.isRunning(); });
    m_running = running;
    updateTicking();
}

void WeekStripBand::updateTicking()
{
    m_context.ticker().setWanted(this, m_running && isVisible());
}

void WeekStripBand::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void WeekStripBand::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

void WeekStripBand::tick(Instant now)
{
    if (!isVisible())
        return;
    const OrganizationCalendar calendar = m_context.calendar();
    const std::vector<TimeEntry> entries = m_context.visibleWeekEntries();
    const bool showSeconds = m_context.model().state().preferences.showTimerSeconds;
    for (DayCellButton* cell : m_cells) {
        if (!cell->isVisible())
            continue;
        const qint64 total = weekStripTotalSeconds(entries, calendar, cell->presentation().day, now);
        cell->setDurationText(DurationFormatter::shortClock(total, showSeconds));
    }
}

void WeekStripBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernChrome());
}

} // namespace tallyfern
