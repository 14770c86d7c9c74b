/*
 * Builds and drives one row of the day's entry list: a padded content widget with a column of text
 * lines, a duration label, and a timer slot that swaps between a symbol button and a spinner.
 * render stores the entry, compares the new presentation with the last one shown and reapplies
 * only what differs, then re-evaluates ticking and redraws the duration. Pointer input reaches the
 * row through an event filter on the content widget, which selects the row, opens the editor or
 * pops the context menu. Hover goes into the shared view state through a hover tracker, timer
 * commands leave as signals, and editing, deletion and URLs go to the context.
 */
#include "EntryRowView.h"

#include "Clock.h"
#include "DesktopAppearance.h"
#include "DurationFormatter.h"
#include "ElidedTextLabel.h"
#include "HoverTrackingView.h"
#include "MenuBarViewContext.h"
#include "ProgressSpinner.h"
#include "SecondTicker.h"
#include "SymbolButton.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "WorkItemLink.h"

#include <QAbstractButton>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QStackedLayout>
#include <QTextDocument>
#include <QToolButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

// Padding between the row's edge and its content; the padded band is painted, but the filter and
// hover tracker watch only the content.
constexpr int horizontalPadding = 18;
constexpr int verticalPadding = 14;
constexpr int columnSpacing = 14;
constexpr int lineSpacing = 3;
constexpr int minimumGap = 8;
// The timer button's whole clickable area; the symbol and the spinner sit in its middle.
constexpr int timerSlotSize = 28;
// Width of the solid violet bar drawn on the leading edge of a running row.
constexpr int runningBarWidth = 4;
// Alpha of the violet wash behind a running row; the bar itself stays fully opaque.
constexpr qreal runningOpacity = 0.2;
constexpr qreal disabledOpacity = 0.4;

// Outside text as a tooltip: escaped and marked as rich text, so that it always shows as written.
QString toolTipText(const QString& text)
{
    return Qt::convertFromPlainText(text);
}

// Sets both WindowText and ButtonText, so plain labels and button-like widgets take the same
// colour.
void setForeground(QWidget* widget, const QColor& colour)
{
    QPalette palette = widget->palette();
    palette.setColor(QPalette::WindowText, colour);
    palette.setColor(QPalette::ButtonText, colour);
    widget->setPalette(palette);
}

// Creates a text line owned by parent; `lines` goes to the ElidedTextLabel constructor as given,
// and the object name is set from name.
ElidedTextLabel* makeText(int lines, const QFont& font, const char* name, QWidget* parent)
{
    auto* label = new ElidedTextLabel(lines, parent);
    label->setFont(font);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

// Builds the widgets and colours them, then follows appearance changes: the colours are reapplied
// and, once something has been rendered, the timer icon is rebuilt, because applyTimerButton bakes
// its colour into the icon.
EntryRowView::EntryRowView(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    setFocusPolicy(Qt::NoFocus);
    build();
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] {
        applyColours();
        if (m_shown)
            applyTimerButton(m_shown->timerButton);
        update();
    });
}

EntryRowView::~EntryRowView()
{
    // The content under the pointer is told the pointer left as it is destroyed, after this row
    // has stopped being one: nothing may reach the row from then on.
    m_hover->setOnHover({});
}

void EntryRowView::build()
{
    auto* padding = new QVBoxLayout(this);
    padding->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    m_content = new QWidget(this);
    padding->addWidget(m_content);
    // Clicks and the context menu are caught on the content, not on the padded row, so the padding
    // only paints background.
    m_content->installEventFilter(this);
    // The tracker's callback forwards each enter or leave of the content to hoverChanged.
    m_hover = new HoverTrackingView(m_content, [this](bool inside) { hoverChanged(inside); });

    auto* row = new QHBoxLayout(m_content);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(columnSpacing);

    // Left column, top to bottom: client, project, task, note, sync marker, then the work item
    // link or its plain-text fallback.
    auto* column = new QVBoxLayout;
    column->setSpacing(lineSpacing);
    m_client = makeText(1, TallyfernTypography::entryMetadata(), "client", m_content);
    // The project and the note may take two lines; client, task and the work item text take one
    // each.
    m_project = makeText(2, TallyfernTypography::entryTitle(), "project", m_content);
    m_task = makeText(1, TallyfernTypography::entryMetadata(), "task", m_content);
    m_note = makeText(2, TallyfernTypography::entryNote(), "note", m_content);
    m_syncMarker = new QLabel(m_content);
    m_syncMarker->setObjectName(QStringLiteral("syncMarker"));
    m_syncMarker->setTextFormat(Qt::PlainText);
    // The sync marker uses the metadata font, shrunk to 10 pixels.
    QFont caption = TallyfernTypography::entryMetadata();
    caption.setPixelSize(10);
    m_syncMarker->setFont(caption);
    m_link = new WorkItemLink(
        {}, [this](const QUrl& url) { m_context.openUrl(url); }, m_content);
    // The popover is the one focus stop: its keys reach the list, never a link inside a row.
    for (QAbstractButton* button : m_link->findChildren<QAbstractButton*>())
        button->setFocusPolicy(Qt::NoFocus);
    m_workItemText = makeText(1, TallyfernTypography::entryMetadata(), "workItemText", m_content);
    for (QWidget* line : { static_cast<QWidget*>(m_client), static_cast<QWidget*>(m_project),
             static_cast<QWidget*>(m_task), static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_syncMarker) })
        column->addWidget(line);
    column->addWidget(m_link, 0, Qt::AlignLeft);
    column->addWidget(m_workItemText);
    // The optional lines start hidden; applyTexts and applyWorkItem show them only when the
    // presentation carries them.
    m_note->hide();
    m_syncMarker->hide();
    m_link->hide();
    m_workItemText->hide();
    // Stretch factor 1 gives the text column the spare width.
    row->addLayout(column, 1);

    // Keeps at least minimumGap pixels between the texts and the duration, growing when there is
    // room.
    row->addSpacerItem(new QSpacerItem(minimumGap, 0, QSizePolicy::MinimumExpanding, QSizePolicy::Minimum));

    m_duration = new QLabel(m_content);
    m_duration->setObjectName(QStringLiteral("duration"));
    m_duration->setTextFormat(Qt::PlainText);
    m_duration->setFont(TallyfernTypography::entryDuration());
    // The fixed policy keeps the duration at its size hint; the text column gives way instead.
    m_duration->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    row->addWidget(m_duration, 0, Qt::AlignVCenter);

    // A fixed square holding a stacked layout, so the button and the spinner swap in place without
    // moving the duration.
    auto* slot = new QWidget(m_content);
    slot->setFixedSize(timerSlotSize, timerSlotSize);
    m_timerSlot = new QStackedLayout(slot);
    m_timerButton = SymbolButton::make({ .symbolSize = timerSymbolSize }, slot);
    m_timerButton->setObjectName(QStringLiteral("timerButton"));
    m_spinner = new ProgressSpinner(timerSymbolSize, slot);
    m_timerSlot->addWidget(m_timerButton);
    m_timerSlot->addWidget(m_spinner);
    row->addWidget(slot, 0, Qt::AlignVCenter);

    // The click is routed by the last shown presentation, not by the icon: a stop action emits
    // stopRequested, any other continueRequested; before the first render it does nothing.
    connect(m_timerButton, &QToolButton::clicked, this, [this] {
        if (!m_shown)
            return;
        if (m_shown->timerButton.action == EntryRowPresentation::TimerAction::stop)
            emit stopRequested();
        else
            emit continueRequested();
    });
}

void EntryRowView::render(
    const TimeEntry& entry, const EntryRowPresentation& presentation, Instant now, bool showSeconds)
{
    // Taken before m_entry is replaced, so a change of id can be detected at the end.
    const std::optional<QString> previousID = m_entry ? std::optional(m_entry->id) : std::nullopt;
    m_entry = entry;
    m_showSeconds = showSeconds;
    // An equal presentation skips every apply step; on the first call there is nothing to compare,
    // so every part is applied.
    if (!m_shown || presentation != *m_shown) {
        const bool first = !m_shown;
        applyTexts(presentation);
        applyWorkItem(presentation);
        // Within a changed presentation, the timer button is rebuilt and the row repainted only
        // when their own parts differ, or on the first call.
        if (first || presentation.timerButton != m_shown->timerButton)
            applyTimerButton(presentation.timerButton);
        if (first || presentation.background != m_shown->background)
            update();
        // Stored only after the comparisons above, which still read the previous presentation.
        m_shown = presentation;
    }
    // Runs on every call, since the entry's running state can change while the presentation stays
    // equal.
    updateTicking();
    showDuration(now);
    // Only when the row already showed an entry and its id changed; on the first render there is
    // no previous id.
    if (previousID && *previousID != entry.id)
        carryHoverTo(*previousID);
}

// An absent note or sync marker clears its text and hides the line; a present one, even empty,
// shows it.
void EntryRowView::applyTexts(const EntryRowPresentation& presentation)
{
    m_client->setText(presentation.clientName);
    m_project->setText(presentation.projectName);
    m_task->setText(presentation.taskName);
    m_note->setText(presentation.note.value_or(QString()));
    m_note->setVisible(presentation.note.has_value());
    // Compared first, so an unchanged marker is not set again.
    if (m_syncMarker->text() != presentation.syncMarker.value_or(QString()))
        m_syncMarker->setText(presentation.syncMarker.value_or(QString()));
    m_syncMarker->setVisible(presentation.syncMarker.has_value());
}

// A work item shows as the link, updated only when it differs from the link's current item; the
// plain text line shows only when there is no work item and workItemText is present.
void EntryRowView::applyWorkItem(const EntryRowPresentation& presentation)
{
    if (presentation.workItem && presentation.workItem != m_link->workItem())
        m_link->setWorkItem(*presentation.workItem);
    m_link->setVisible(presentation.workItem.has_value());
    m_workItemText->setText(presentation.workItemText.value_or(QString()));
    m_workItemText->setVisible(!presentation.workItem && presentation.workItemText);
}

// The spinner look only swaps the stack; other looks rebuild the icon as stop.circle.fill for stop
// or play.circle otherwise, violet or secondary, and bring the button back. Enabled state, tooltip
// and accessible name are set for every look, the name on both widgets so it holds whichever is
// shown.
void EntryRowView::applyTimerButton(const EntryRowPresentation::TimerButton& button)
{
    using Look = EntryRowPresentation::TimerLook;
    if (button.look == Look::spinner) {
        m_timerSlot->setCurrentWidget(m_spinner);
    } else {
        const QString symbol
            = button.look == Look::stop ? QStringLiteral("stop.circle.fill") : QStringLiteral("play.circle");
        const QColor colour = button.violet ? tallyfernViolet() : tallyfernSecondaryLabel();
        m_timerButton->setIcon(
            SymbolButton::fadingIcon(symbol, colour, timerSymbolSize, disabledOpacity, devicePixelRatioF()));
        m_timerSlot->setCurrentWidget(m_timerButton);
    }
    m_timerButton->setEnabled(button.enabled);
    // An absent tooltip clears any earlier one.
    m_timerButton->setToolTip(button.toolTip ? toolTipText(*button.toolTip) : QString());
    m_timerButton->setAccessibleName(button.accessibleName);
    m_spinner->setAccessibleName(button.accessibleName);
}

// Recolours the secondary lines and the spinner; the project, link and duration keep their own
// palettes.
void EntryRowView::applyColours()
{
    const QColor secondary = tallyfernSecondaryLabel();
    for (QWidget* widget : { static_cast<QWidget*>(m_client), static_cast<QWidget*>(m_task),
             static_cast<QWidget*>(m_note), static_cast<QWidget*>(m_syncMarker), static_cast<QWidget*>(m_workItemText),
             static_cast<QWidget*>(m_spinner) })
        setForeground(widget, secondary);
}

void EntryRowView::updateTicking()
{
    // Only a running entry on screen needs its time redrawn; a hidden popover wants no ticks.
    const bool wanted = m_entry && m_entry->isRunning() && isVisible();
    SecondTicker& ticker = m_context.ticker();
    // m_tick is kept, so a repeated wanted call connects at most once and an unwanted one
    // disconnects only what was connected.
    if (wanted && !m_tick)
        m_tick = connect(&ticker, &SecondTicker::ticked, this, &EntryRowView::showDuration);
    else if (!wanted && m_tick)
        disconnect(m_tick);
    // Tells the ticker on every call whether this row, used as the key, wants ticks.
    ticker.setWanted(this, wanted);
}

// Does nothing before the first render. The elapsed time and the seconds flag go to shortClock,
// and the label is set only when the formatted text differs from what it shows.
void EntryRowView::showDuration(Instant now)
{
    if (!m_entry)
        return;
    const QString text = DurationFormatter::shortClock(m_entry->elapsed(now), m_showSeconds);
    if (m_duration->text() != text)
        m_duration->setText(text);
}

QString EntryRowView::durationText() const
{
    return m_duration->text();
}

QAbstractButton* EntryRowView::timerButton() const
{
    return m_timerButton;
}

bool EntryRowView::showsSpinner() const
{
    return m_timerSlot->currentWidget() == m_spinner;
}

// Before the first render the menu is empty. Each presented item becomes an action that calls
// perform, with a separator after any item marked dividerAfter.
QMenu* EntryRowView::buildContextMenu()
{
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setToolTipsVisible(true);
    if (!m_shown)
        return menu;
    for (const EntryRowPresentation::MenuItem& item : m_shown->menu) {
        // The presenter's titles are menu texts already, their ampersands doubled.
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        if (item.toolTip)
            action->setToolTip(toolTipText(*item.toolTip));
        // The menu action is captured by value, so it stays fixed even if m_shown changes while
        // the menu is open.
        connect(action, &QAction::triggered, this, [this, what = item.action] { perform(what); });
        if (item.dividerAfter)
            menu->addSeparator();
    }
    return menu;
}

void EntryRowView::perform(EntryRowPresentation::MenuAction action)
{
    if (!m_entry || !m_shown)
        return;
    using Action = EntryRowPresentation::MenuAction;
    // Copied first, so what goes to the context does not alias m_entry, which a later render can
    // replace.
    const TimeEntry entry = *m_entry;
    switch (action) {
    case Action::openWorkItem:
        // Does nothing when the shown presentation has no work item.
        if (m_shown->workItem)
            WorkItemLink::open(*m_shown->workItem, [this](const QUrl& url) { m_context.openUrl(url); });
        return;
    case Action::stopTimer:
        emit stopRequested();
        return;
    case Action::startToday:
        emit startTodayRequested();
        return;
    case Action::resumeTimer:
        emit resumeRequested();
        return;
    case Action::edit:
        m_context.requestEditor(entry);
        return;
    case Action::remove:
        m_context.requestDeletion(entry);
        return;
    }
}

// The pointer flag is kept even before the first render, so carryHoverTo can read it; after that,
// each enter or leave is recorded in the view state under the entry's id.
void EntryRowView::hoverChanged(bool inside)
{
    m_pointerInside = inside;
    if (!m_entry)
        return;
    const QString id = m_entry->id;
    m_context.updateViewState([&](MenuBarViewState& state) {
        if (inside)
            state.hoveredEntryID.enter(id);
        else
            state.hoveredEntryID.leave(id);
    });
}

void EntryRowView::carryHoverTo(const QString& previousID)
{
    // The row now shows another record of the same entry (the server's record of a running
    // timer) under a new id; the pointer is still over it, so the hover moves to the new id. A
    // turn later, outside the render that brought the new record.
    if (!m_pointerInside)
        return;
    // Queued: the check runs on a later pass of the event loop and does nothing if the row has no
    // entry, the pointer has left, or the hovered id is no longer the previous one, so a newer
    // hover is never overwritten.
    QMetaObject::invokeMethod(
        this,
        [this, previousID] {
            if (!m_entry || !m_pointerInside || !m_context.viewState().hoveredEntryID.is(previousID))
                return;
            const QString id = m_entry->id;
            m_context.updateViewState([&](MenuBarViewState& state) { state.hoveredEntryID.enter(id); });
        },
        Qt::QueuedConnection);
}

// Requires a rendered entry; the event filter checks for one before calling. The selection is
// keyed by presentationID rather than id, and focus moves to the list afterwards.
void EntryRowView::select()
{
    const QString presentationID = m_entry->presentationID();
    m_context.updateViewState([&](MenuBarViewState& state) { state.selectedEntryID = presentationID; });
    m_context.focusList();
}

bool EntryRowView::eventFilter(QObject* watched, QEvent* event)
{
    // Acts only on the content widget after the first render; everything else goes to the base
    // filter.
    if (watched != m_content || !m_entry || !m_shown)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
        // A left press selects and is consumed; a press of any other button passes on.
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            select();
            return true;
        }
        break;
    case QEvent::MouseButtonDblClick:
        if (static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
            // Read before select runs, so the editor request uses the entry and the opensEditor
            // rule as they were at the double click.
            const TimeEntry entry = *m_entry;
            const bool opensEditor = m_shown->opensEditor;
            select();
            if (opensEditor)
                m_context.requestEditor(entry);
            return true;
        }
        break;
    case QEvent::ContextMenu:
        // Shown without waiting: the menu's actions run when chosen, on the popover's own loop.
        buildContextMenu()->popup(static_cast<QContextMenuEvent*>(event)->globalPos());
        return true;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

// Nothing is painted before the first render. A running row gets a violet wash at 0.2 opacity and
// a 4-pixel bar on its leading edge: at width 300, right to left, the bar starts at x 296,
// otherwise at 0.
void EntryRowView::paintEvent(QPaintEvent*)
{
    if (!m_shown)
        return;
    using Background = EntryRowPresentation::Background;
    QPainter painter(this);
    switch (m_shown->background) {
    case Background::running: {
        painter.fillRect(rect(), withOpacity(tallyfernViolet(), runningOpacity));
        const int barLeft = layoutDirection() == Qt::RightToLeft ? width() - runningBarWidth : 0;
        painter.fillRect(QRect(barLeft, 0, runningBarWidth, height()), tallyfernViolet());
        break;
    }
    case Background::selected:
        painter.fillRect(rect(), tallyfernSelectionTint());
        break;
    case Background::hovered:
        painter.fillRect(rect(), tallyfernHoverTint());
        break;
    case Background::none:
        break;
    }
}

void EntryRowView::showEvent(QShowEvent* event)
{
    // Ticking is re-evaluated once the row shows, since updateTicking wants a visible row.
    QWidget::showEvent(event);
    updateTicking();
    // Time went on while the row was hidden.
    showDuration(m_context.clock().now());
}

void EntryRowView::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    // Ticking is re-evaluated as the row hides.
    updateTicking();
}

} // namespace tallyfern
