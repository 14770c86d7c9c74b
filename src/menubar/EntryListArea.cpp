#include "EntryListArea.h"

#include "Clock.h"
#include "DesktopAppearance.h"
#include "EmptyDayView.h"
#include "EntryRowPresentation.h"
#include "EntryRowView.h"
#include "MenuBarViewContext.h"
#include "RunCommand.h"
#include "TallyfernColors.h"
#include "TrackerModel.h"

#include <QCoreApplication>
#include <QEasingCurve>
#include <QEvent>
#include <QPointer>
#include <QPropertyAnimation>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>

#include <algorithm>
#include <exception>
#include <functional>

namespace tallyfern {

namespace {

constexpr int scrollDurationMs = 160;

// Awaits the stop and then ends the stopping mark, also when the stop throws (which a model
// command should never do); the failure still reaches the command runner, which logs it.
QCoro::Task<void> stopThenClear(QCoro::Task<void> stop, std::function<void()> finish)
{
    std::exception_ptr failure;
    try {
        co_await std::move(stop);
    } catch (...) {
        failure = std::current_exception();
    }
    finish();
    if (failure)
        std::rethrow_exception(failure);
}

} // namespace

EntryListArea::EntryListArea(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    m_pages = new QStackedLayout(this);
    m_pages->setContentsMargins(0, 0, 0, 0);

    m_blank = new QWidget(this);
    m_emptyDay = new EmptyDayView(context, this);

    m_scroll = new QScrollArea(this);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_scroll->setWidgetResizable(true);
    // The popover keeps the keyboard focus for the list keys; the wheel scrolls without it.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_rowsHolder = new QWidget;
    m_rowsHolder->setAutoFillBackground(false);
    m_rowsLayout = new QVBoxLayout(m_rowsHolder);
    m_rowsLayout->setContentsMargins(0, 0, 0, 0);
    m_rowsLayout->setSpacing(0);
    m_rowsLayout->addStretch(1);
    m_scroll->setWidget(m_rowsHolder);
    m_scrollAnimation = new QPropertyAnimation(m_scroll->verticalScrollBar(), "value", this);
    m_scrollAnimation->setDuration(scrollDurationMs);
    m_scrollAnimation->setEasingCurve(QEasingCurve::OutCubic);

    m_pages->addWidget(m_blank);
    m_pages->addWidget(m_emptyDay);
    m_pages->addWidget(m_scroll);
    m_pages->setCurrentWidget(m_blank);

    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &EntryListArea::applyColours);
}

void EntryListArea::render()
{
    // Copied: a row's render may change the popover's state.
    const std::optional<QString> selected = m_context.viewState().selectedEntryID;
    const bool selectionMoved = m_rendered && selected && selected != m_lastSelectedID;
    m_rendered = true;
    m_lastSelectedID = selected;

    if (!m_context.model().canUseTracker()) {
        removeAllRows();
        showContent(Content::blank);
        return;
    }
    const std::vector<TimeEntry> entries = m_context.selectedEntries();
    if (entries.empty()) {
        removeAllRows();
        m_emptyDay->render();
        showContent(Content::emptyDay);
        return;
    }
    renderRows(entries);
    showContent(Content::entries);
    if (selectionMoved) {
        // A turn later, once the rows just placed have their geometry.
        QMetaObject::invokeMethod(
            this, [this, id = *selected] { scrollToRow(id); }, Qt::QueuedConnection);
    }
}

void EntryListArea::showContent(Content content)
{
    m_content = content;
    QWidget* page = m_scroll;
    if (content == Content::blank)
        page = m_blank;
    else if (content == Content::emptyDay)
        page = m_emptyDay;
    if (m_pages->currentWidget() != page)
        m_pages->setCurrentWidget(page);
}

EntryRowContext EntryListArea::rowContext() const
{
    const TrackerModel& model = m_context.model();
    const TrackerState& state = model.state();
    const MenuBarViewState& view = m_context.viewState();
    EntryRowContext context;
    context.isActionBusy = state.isActionBusy;
    context.isPendingStart = model.isPendingStart();
    context.canResumeTimer = model.canResumeTimer();
    context.resumeUnavailableReason = model.resumeUnavailableReason();
    context.canEditTime = model.canEditTime();
    context.presentedCurrentEntry = model.presentedCurrentEntry();
    context.offlineEventEntryIDs.reserve(state.offlineEvents.size());
    for (const OfflineEvent& event : state.offlineEvents)
        context.offlineEventEntryIDs.push_back(event.entryId);
    context.hasOfflineReview = state.offlineReview.has_value();
    context.showTimerSeconds = state.preferences.showTimerSeconds;
    context.selectedEntryID = view.selectedEntryID;
    context.hoveredEntryID = view.hoveredEntryID.value();
    context.stoppingEntryID = view.stoppingEntryID;
    return context;
}

void EntryListArea::renderRows(const std::vector<TimeEntry>& entries)
{
    const EntryRowContext context = rowContext();
    const Instant now = m_context.clock().now();
    const TrackerModel& model = m_context.model();

    // Every entry gets a row, also when another of the day shares its presentation id. A row goes
    // first to the record it showed, then to a new record of its presentation id (the server's
    // record of the running entry), so rows keep their entries as far as they can.
    std::vector<Row> kept(entries.size());
    const auto claim = [&](bool sameRecord) {
        for (size_t index = 0; index < entries.size(); ++index) {
            if (kept[index].view)
                continue;
            const TimeEntry& entry = entries[index];
            const auto found = std::find_if(m_rows.begin(), m_rows.end(), [&](const Row& row) {
                return row.presentationID == entry.presentationID()
                    && (!sameRecord || row.view->entry().id == entry.id);
            });
            if (found == m_rows.end())
                continue;
            kept[index] = *found;
            m_rows.erase(found);
        }
    };
    claim(true);
    claim(false);
    for (size_t index = 0; index < entries.size(); ++index) {
        const TimeEntry& entry = entries[index];
        Row& row = kept[index];
        if (!row.view)
            row = makeRow(entry.presentationID());
        row.view->render(
            entry, presentEntryRow(entry, context, model.canStartToday(entry)), now, context.showTimerSeconds);
    }
    for (const Row& gone : m_rows)
        removeRow(gone);
    m_rows = std::move(kept);
    placeRows();
}

EntryListArea::Row EntryListArea::makeRow(const QString& presentationID)
{
    Row row;
    row.presentationID = presentationID;
    row.view = new EntryRowView(m_context, m_rowsHolder);
    row.divider = new QWidget(m_rowsHolder);
    row.divider->setFixedHeight(1);
    row.divider->setAutoFillBackground(true);
    QPalette palette = row.divider->palette();
    palette.setColor(QPalette::Window, tallyfernBorder());
    row.divider->setPalette(palette);

    EntryRowView* view = row.view;
    connect(view, &EntryRowView::stopRequested, this, [this, view] { stop(view->entry()); });
    connect(view, &EntryRowView::continueRequested, this, [this, view] { continueEntry(view->entry()); });
    connect(view, &EntryRowView::startTodayRequested, this, [this, view] { startToday(view->entry()); });
    connect(view, &EntryRowView::resumeRequested, this, [this, view] { resume(view->entry()); });
    return row;
}

void EntryListArea::removeRow(const Row& row)
{
    m_rowsLayout->removeWidget(row.view);
    m_rowsLayout->removeWidget(row.divider);
    // Hidden at once (which ends its ticking), deleted later: the row may be inside one of its own
    // handlers, a menu action that moved the selected day for example.
    row.view->hide();
    row.divider->hide();
    row.view->deleteLater();
    row.divider->deleteLater();
}

void EntryListArea::removeAllRows()
{
    for (const Row& row : m_rows)
        removeRow(row);
    m_rows.clear();
}

void EntryListArea::placeRows()
{
    // Rows and dividers alternate, in the order of the entries, ahead of the closing stretch.
    int index = 0;
    for (const Row& row : m_rows) {
        for (QWidget* widget : { static_cast<QWidget*>(row.view), row.divider }) {
            if (m_rowsLayout->indexOf(widget) != index) {
                m_rowsLayout->removeWidget(widget);
                m_rowsLayout->insertWidget(index, widget);
            }
            ++index;
        }
    }
}

QWidget* EntryListArea::rowWidget(const QString& presentationID) const
{
    for (const Row& row : m_rows) {
        if (row.presentationID == presentationID)
            return row.view;
    }
    return nullptr;
}

QWidget* EntryListArea::rowWidget(const TimeEntry& entry) const
{
    for (const Row& row : m_rows) {
        if (row.presentationID == entry.presentationID() && row.view->entry().id == entry.id)
            return row.view;
    }
    return rowWidget(entry.presentationID());
}

QStringList EntryListArea::rowOrder() const
{
    QStringList order;
    for (const Row& row : m_rows)
        order.append(row.presentationID);
    return order;
}

void EntryListArea::applyColours()
{
    for (const Row& row : m_rows) {
        QPalette palette = row.divider->palette();
        palette.setColor(QPalette::Window, tallyfernBorder());
        row.divider->setPalette(palette);
    }
}

void EntryListArea::scrollToRow(const QString& presentationID)
{
    QWidget* row = rowWidget(presentationID);
    if (!row || m_content != Content::entries)
        return;
    // Lay out the rows and let the scroll area take the new height now, so the target below is
    // measured on the rows as they are and within the range as it is.
    m_rowsLayout->activate();
    QEvent layoutRequest(QEvent::LayoutRequest);
    QCoreApplication::sendEvent(m_scroll, &layoutRequest);

    QScrollBar* bar = m_scroll->verticalScrollBar();
    const int centre = row->geometry().center().y();
    const int target = std::clamp(centre - m_scroll->viewport()->height() / 2, bar->minimum(), bar->maximum());
    m_scrollAnimation->stop();
    if (bar->value() == target)
        return;
    m_scrollAnimation->setStartValue(bar->value());
    m_scrollAnimation->setEndValue(target);
    m_scrollAnimation->start();
}

void EntryListArea::continueEntry(const TimeEntry& entry)
{
    if (entryContinuesToday(entry, m_context.calendar(), m_context.clock().now())) {
        // Whether it resumed shows in the model's state; a refusal in its error text.
        runCommand(this, m_context.model().resumeTimer(entry));
        return;
    }
    m_context.requestStartChoice(entry);
}

bool EntryListArea::stop(const TimeEntry& entry)
{
    // The model stops its presented current entry, whichever row asks. A row still running from
    // before a switch would stop the timer that replaced it: every stop, from the row's button,
    // its menu or the keyboard, passes here.
    if (!showsCurrentEntry(entry, m_context.model().presentedCurrentEntry()))
        return false;
    const QString entryID = entry.id;
    m_context.updateViewState([&](MenuBarViewState& state) { state.stoppingEntryID = entryID; });
    QPointer<EntryListArea> self(this);
    runCommand(this, stopThenClear(m_context.model().stopTimer(), [self, entryID] {
        if (self)
            self->finishStop(entryID);
    }));
    return true;
}

void EntryListArea::finishStop(const QString& entryID)
{
    // Another stop may have begun meanwhile; its mark stays.
    if (m_context.viewState().stoppingEntryID != entryID)
        return;
    m_context.updateViewState([](MenuBarViewState& state) { state.stoppingEntryID.reset(); });
}

void EntryListArea::startToday(const TimeEntry& entry)
{
    runCommand(this, m_context.model().startToday(entry, m_context.clock().now()), [this](bool started) {
        if (!started)
            return;
        // The day of the entry that runs now, which may not be the day shown.
        const std::optional<TimeEntry>& current = m_context.model().state().currentEntry;
        if (!current)
            return;
        const Instant day = m_context.calendar().startOfDay(current->workDate);
        m_context.updateViewState([&](MenuBarViewState& state) { state.selectedDate = day; });
    });
}

void EntryListArea::resume(const TimeEntry& entry)
{
    runCommand(this, m_context.model().resumeTimer(entry));
}

} // namespace tallyfern
