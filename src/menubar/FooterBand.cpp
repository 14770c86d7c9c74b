/*
 * Lays out and drives the popover's bottom bar: a start button, a stretch, the selected day's
 * total, refresh, preferences and an account button, in that order. render recomputes the enabled
 * states and the total through FooterPresentation from the model and view state, and mirrors the
 * shared hover field onto each control. One hover tracker per control writes hover into that view
 * state, and the shared second ticker updates the total while a selected-day timer runs and the
 * bar is visible. The account menu is rebuilt from the model each time it opens, and its choices
 * go back to the model or the context.
 */
#include "FooterBand.h"

#include "AccountMenuButton.h"
#include "AccountMenuPresentation.h"
#include "Clock.h"
#include "DesktopAppearance.h"
#include "FooterPresentation.h"
#include "HoverTrackingView.h"
#include "MenuBarViewContext.h"
#include "RunCommand.h"
#include "SecondTicker.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TrackerModel.h"
#include "VioletIconButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>

namespace tallyfern {

namespace {

constexpr int horizontalPadding = 16;
constexpr int spacing = 14;
// Each entry of the pointer turns the refresh symbol by half a turn.
constexpr double refreshTurn = 180;

VioletIconButton* iconButton(const QString& symbol, const QString& help, QWidget* parent)
{
    auto* button = new VioletIconButton(symbol, parent);
    button->setToolTip(help);
    button->setAccessibleName(help);
    return button;
}

} // namespace

FooterBand::FooterBand(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    // Fixed height; the margins are horizontal only.
    setFixedHeight(height);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(horizontalPadding, 0, horizontalPadding, 0);
    row->setSpacing(spacing);

    m_start = iconButton(QStringLiteral("plus"), QStringLiteral("Start timer"), this);
    m_total = new QLabel(this);
    m_total->setTextFormat(Qt::PlainText);
    m_total->setFont(TallyfernTypography::footerDuration());
    m_total->setToolTip(QStringLiteral("Selected day total"));
    m_refresh = iconButton(QStringLiteral("arrow.clockwise"), QStringLiteral("Refresh"), this);
    m_preferences = iconButton(QStringLiteral("gearshape"), QStringLiteral("Preferences"), this);
    m_account = new AccountMenuButton(this);
    m_account->setToolTip(QStringLiteral("Account menu"));
    m_account->setAccessibleName(QStringLiteral("Account menu"));

    row->addWidget(m_start);
    // The stretch pushes everything but the start button to the trailing side.
    row->addStretch(1);
    row->addWidget(m_total);
    row->addWidget(m_refresh);
    row->addWidget(m_preferences);
    row->addWidget(m_account);

    track(m_start, FooterControl::add);
    track(m_refresh, FooterControl::refresh);
    track(m_preferences, FooterControl::settings);
    track(m_account, FooterControl::account);

    connect(m_start, &QAbstractButton::clicked, this, [this] { m_context.requestComposer(); });
    connect(m_refresh, &QAbstractButton::clicked, this, [this] { runCommand(this, m_context.model().refresh()); });
    connect(m_preferences, &QAbstractButton::clicked, this, [this] { m_context.showSettings(); });
    connect(m_account, &QAbstractButton::clicked, this, &FooterBand::openAccountMenu);
    // Connected for the band's whole life; tick ignores ticks while not counting or hidden, and
    // updateTicking tells the ticker whether the band wants them.
    connect(&m_context.ticker(), &SecondTicker::ticked, this, &FooterBand::tick);
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &FooterBand::applyColours);
    // Applied once now; later calls follow appearance changes.
    applyColours();
}

// Reads the model, view state and clock afresh on each call; nothing is cached beyond m_counting.
void FooterBand::render()
{
    const TrackerModel& model = m_context.model();
    const TrackerState& published = model.state();
    const MenuBarViewState& state = m_context.viewState();
    const FooterPresentation shown = FooterPresentation::present(FooterInputs {
        .canUseTracker = model.canUseTracker(),
        .isActionBusy = published.isActionBusy,
        .isSyncing = published.isSyncing,
        .isEditingEntry = state.editingEntry.has_value(),
        .isDeletionPending = state.entryPendingDeletion.has_value(),
        .selectedEntries = m_context.selectedEntries(),
        .now = m_context.clock().now(),
    });
    m_start->setEnabled(shown.startEnabled);
    m_refresh->setEnabled(shown.refreshEnabled);
    // Set only when changed.
    if (m_total->text() != shown.totalText)
        m_total->setText(shown.totalText);

    const HoverField<FooterControl>& hovered = state.hoveredFooterControl;
    m_start->setHovered(hovered.is(FooterControl::add));
    m_refresh->setHovered(hovered.is(FooterControl::refresh));
    m_preferences->setHovered(hovered.is(FooterControl::settings));
    m_account->setHovered(hovered.is(FooterControl::account));
    // The rotation comes from the view state, which track raises by 180 on each entry, so it only
    // grows: after three entries it is 540.
    m_refresh->setRotation(state.refreshRotation);

    // Stored before updateTicking, which reads it.
    m_counting = shown.totalCounts;
    updateTicking();
}

FooterBand::~FooterBand()
{
    // A control under the pointer is told the pointer left as it is destroyed, after this band has
    // stopped being one: nothing may reach the band from then on.
    for (HoverTrackingView* tracker : m_hoverTrackers)
        tracker->setOnHover({});
}

// Each control gets its own tracker, kept in m_hoverTrackers for the destructor. Entering refresh
// also adds half a turn to the shared rotation; leaving changes only the hover field.
void FooterBand::track(QWidget* control, FooterControl which)
{
    // A late report that the pointer left one control never clears the one it has entered.
    m_hoverTrackers.push_back(new HoverTrackingView(control, [this, which](bool entered) {
        m_context.updateViewState([which, entered](MenuBarViewState& state) {
            if (!entered) {
                state.hoveredFooterControl.leave(which);
                return;
            }
            state.hoveredFooterControl.enter(which);
            if (which == FooterControl::refresh)
                state.refreshRotation += refreshTurn;
        });
    }));
}

void FooterBand::openAccountMenu()
{
    // An open menu is closed first, so only one account menu is shown at a time.
    if (m_menu)
        m_menu->close();
    // Built from what the model says now: the identity and what is allowed change while the
    // popover stays open.
    const TrackerModel& model = m_context.model();
    const std::vector<AccountMenuItem> items = AccountMenuItem::present(AccountMenuInputs {
        .session = model.state().authState.session(),
        .isPublicCustomer = model.serverConfiguration().isPublicCustomer(),
        .isWorkspaceSwitchBlocked = model.workspaceSwitchBlockReason().has_value(),
        .isSigningOut = model.isSigningOut(),
    });
    auto* menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    for (const AccountMenuItem& item : items) {
        if (item.kind == AccountMenuItem::Kind::separator) {
            menu->addSeparator();
            continue;
        }
        QAction* action = menu->addAction(item.title);
        action->setEnabled(item.enabled);
        // Only action items are wired; any other item shows its title and enabled state but does
        // nothing when triggered.
        if (item.kind == AccountMenuItem::Kind::action)
            connect(action, &QAction::triggered, this, [this, what = item.action] { perform(what); });
    }
    m_menu = menu;
    // Shown without waiting: the chosen action runs on the popover's own loop. It hangs from the
    // control's bottom edge, its trailing edge on the control's (the toolkit keeps it on screen).
    const QSize size = menu->sizeHint();
    const bool rightToLeft = layoutDirection() == Qt::RightToLeft;
    const QPoint corner = m_account->mapToGlobal(QPoint(rightToLeft ? 0 : m_account->width(), m_account->height()));
    menu->popup(rightToLeft ? corner : corner - QPoint(size.width(), 0));
}

// Workspace switching and sign-out go through runCommand with what the model returns; the
// timesheet and quitting are direct calls; none does nothing.
void FooterBand::perform(AccountMenuItem::Action action)
{
    TrackerModel& model = m_context.model();
    switch (action) {
    case AccountMenuItem::Action::switchWorkspace:
        runCommand(this, model.switchWorkspace());
        break;
    case AccountMenuItem::Action::openWebTimesheet:
        model.openWebTimesheet();
        break;
    case AccountMenuItem::Action::signOut:
        runCommand(this, model.signOut());
        break;
    case AccountMenuItem::Action::quit:
        m_context.quitApplication();
        break;
    case AccountMenuItem::Action::none:
        break;
    }
}

// Only the total label is recoloured here.
void FooterBand::applyColours()
{
    QPalette palette = m_total->palette();
    palette.setColor(QPalette::WindowText, tallyfernSecondaryLabel());
    m_total->setPalette(palette);
}

// Recomputes the total from the selected entries at the tick's time and sets it only when the text
// changed.
void FooterBand::tick(Instant now)
{
    if (!m_counting || !isVisible())
        return;
    const QString text = FooterPresentation::dayTotalText(m_context.selectedEntries(), now);
    if (m_total->text() != text)
        m_total->setText(text);
}

void FooterBand::updateTicking()
{
    // The total changes by itself only while a timer of the selected day runs, and only a shown
    // footer redraws it.
    m_context.ticker().setWanted(this, m_counting && isVisible());
}

void FooterBand::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    updateTicking();
}

void FooterBand::hideEvent(QHideEvent* event)
{
    QWidget::hideEvent(event);
    updateTicking();
}

void FooterBand::paintEvent(QPaintEvent*)
{
    // Fills the bar with the chrome colour before drawing the one-pixel divider on its top row.
    QPainter painter(this);
    painter.fillRect(rect(), tallyfernChrome());
    // The divider along the top edge, over the bar.
    painter.fillRect(QRect(0, 0, width(), 1), tallyfernBorder());
}

} // namespace tallyfern
