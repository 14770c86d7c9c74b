/*
 * Draws the offline status banner and keeps it in step with the model and the desktop appearance.
 * A model change or an appearance change calls render. render gathers the model's state into
 * inputs and asks presentOfflineSyncStatus for the banner. Only when the result differs from the
 * one kept in m_shown does it push it to the widgets through apply. The help panel is created on
 * its first open inside the top-level window rather than the banner, and apply closes it whenever
 * the banner stops being the offline one. paintEvent draws the background from m_shown, so nothing
 * is painted before the first render.
 */
#include "OfflineSyncStatusView.h"

#include "AnchoredOverlay.h"
#include "DesktopAppearance.h"
#include "SymbolButton.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TrackerModel.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QTextDocument>
#include <QToolButton>

namespace tallyfern {

namespace {

// Pixel sizes: the row's margins and gaps, and the help symbol drawn at 14 inside an 18 by 18
// click area. The help panel's label is fixed at 300 wide with 16 of padding on each side, which
// leaves 268 pixels for the wrapped text.
constexpr int padding = 12;
constexpr int spacing = 8;
constexpr int symbolSize = 13;
constexpr int helpSymbolSize = 14;
constexpr QSize helpHitArea { 18, 18 };
constexpr int helpPadding = 16;
constexpr int helpWidth = 300;

} // namespace

QString OfflineSyncStatusView::defaultOfflineHelp()
{
    // Plain text with line breaks. The tooltip passes it through Qt::convertFromPlainText so the
    // breaks survive as rich text, while the panel's label shows it as plain text.
    return QStringLiteral("Supported offline:\n"
                          "• Start, stop, resume and switch cached tasks\n"
                          "• Keep tracking after restarting Tallyfern\n"
                          "\n"
                          "Requires a connection:\n"
                          "• Edit or delete time\n"
                          "• Load new projects or tasks\n"
                          "• Sync with your web timesheet\n"
                          "\n"
                          "Saved time syncs automatically when the server is reachable.");
}

OfflineSyncStatusView::OfflineSyncStatusView(
    TrackerModel& model, std::function<void()> onReview, QString offlineHelp, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_onReview(std::move(onReview))
    , m_offlineHelp(std::move(offlineHelp))
{
    // The widgets exist before anything renders into them. The subscription's renderNow then shows
    // the model's current state at once, rather than waiting for its first change.
    build();
    // The presentation's colours are resolved for the appearance, so a change re-renders. The help
    // panel's palette is set outside apply and needs its own recolouring.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] {
        render();
        applyHelpColours();
    });
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

// m_helpOverlay is a QPointer, so if the window already destroyed the panel the pointer is null
// and the delete does nothing.
OfflineSyncStatusView::~OfflineSyncStatusView()
{
    // The panel belongs to the window, which may outlive the banner.
    delete m_helpOverlay;
}

void OfflineSyncStatusView::build()
{
    // The layout is installed on the banner itself, and the background that paintEvent fills
    // covers its 12-pixel margins as well.
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);

    m_symbol = new QLabel(this);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    // The fixed size matches the 13-pixel pixmap that apply draws into it, so the row does not
    // shift between symbols.
    m_symbol->setFixedSize(symbolSize, symbolSize);
    row->addWidget(m_symbol, 0, Qt::AlignVCenter);

    // A sync message comes from outside and may be long: it wraps, and the banner grows with it.
    m_text = new QLabel(this);
    m_text->setObjectName(QStringLiteral("text"));
    m_text->setTextFormat(Qt::PlainText);
    m_text->setWordWrap(true);
    m_text->setFont(TallyfernTypography::caption());
    m_text->setAlignment(Qt::AlignLeading | Qt::AlignVCenter);
    row->addWidget(m_text, 1);

    m_help = SymbolButton::make(
        {
            .symbolSize = helpSymbolSize,
            .hitArea = helpHitArea,
            .accessibleName = QStringLiteral("About offline tracking"),
            .toolTip = Qt::convertFromPlainText(m_offlineHelp),
        },
        this);
    m_help->setObjectName(QStringLiteral("help"));
    connect(m_help, &QToolButton::clicked, this, &OfflineSyncStatusView::toggleHelp);
    row->addWidget(m_help, 0, Qt::AlignVCenter);

    m_review = new QPushButton(QStringLiteral("Review"), this);
    m_review->setObjectName(QStringLiteral("review"));
    // Review takes no focus and is never a default button, so Return pressed elsewhere does not
    // trigger it and focus stays where the user left it.
    m_review->setFocusPolicy(Qt::NoFocus);
    m_review->setAutoDefault(false);
    m_review->setDefault(false);
    m_review->setFont(TallyfernTypography::caption());
    m_review->setAccessibleName(QStringLiteral("Review saved time"));
    connect(m_review, &QPushButton::clicked, this, [this] {
        // The button is hidden without a review action because canReview is then false. This check
        // still keeps a click from calling an empty function.
        if (m_onReview)
            m_onReview();
    });
    row->addWidget(m_review, 0, Qt::AlignVCenter);
}

void OfflineSyncStatusView::render()
{
    const TrackerState& state = m_model.state();
    // canReview follows whether a review action was given. The current appearance goes in so that
    // the colours resolve for it.
    const OfflineSyncStatusPresentation shown = presentOfflineSyncStatus({
        .canUseTracker = m_model.canUseTracker(),
        .isOffline = state.isOffline,
        .offlineReview = state.offlineReview,
        .hasConflicts = !state.queueState.conflicts.empty(),
        .offlineIdleCount = state.offlineIdleCount,
        .hasIdlePrompt = state.idlePrompt.has_value(),
        .showReconnectionNotice = state.showReconnectionNotice,
        .offlineSyncMessage = state.offlineSyncMessage,
        .canReview = static_cast<bool>(m_onReview),
        .appearance = DesktopAppearance::instance().current(),
    });
    // The comparison is against an optional: an empty m_shown never compares equal, so the first
    // render always applies.
    if (shown == m_shown)
        return;
    // Stored before apply, because the update that apply requests paints from m_shown.
    m_shown = shown;
    apply(*m_shown);
}

void OfflineSyncStatusView::apply(const OfflineSyncStatusPresentation& shown)
{
    // The help panel belongs to the offline banner alone.
    if (shown.banner != OfflineBanner::offline)
        closeHelp();

    // The symbol hides for the sync message and for none, whose symbol is empty. It is drawn at
    // the widget's device pixel ratio to match the screen.
    m_symbol->setVisible(!shown.symbol.isEmpty());
    if (!shown.symbol.isEmpty())
        m_symbol->setPixmap(SymbolImage::pixmap(shown.symbol, shown.foreground, symbolSize, devicePixelRatioF()));
    if (m_text->text() != shown.text)
        m_text->setText(shown.text);
    setTextColour(m_text, shown.foreground);

    m_help->setVisible(shown.showsHelp);
    if (shown.showsHelp)
        m_help->setIcon(SymbolImage::icon(QStringLiteral("info.circle"), shown.foreground, helpSymbolSize));

    m_review->setVisible(shown.showsReview);
    if (shown.showsReview) {
        const Appearance appearance = DesktopAppearance::instance().current();
        m_review->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background: %2; border: 1px solid %3; border-radius: 5px;"
                           " padding: 2px 10px; }"
                           " QPushButton:hover { background: %4; }"
                           " QPushButton:pressed { background: %5; }")
                .arg(styleSheetColour(shown.foreground), styleSheetColour(tallyfernFieldColors().resolve(appearance)),
                    styleSheetColour(withOpacity(tallyfernLabel(appearance), 0.25)),
                    styleSheetColour(tallyfernHoverTint()), styleSheetColour(tallyfernSelectionTint())));
    }

    // Nothing to show takes no room. A banner without a parent is a window, which its owner shows.
    const bool shows = shown.banner != OfflineBanner::none;
    if (parentWidget() || !shows)
        setVisible(shows);
    update();
}

bool OfflineSyncStatusView::event(QEvent* event)
{
    // The base handler runs first so the new parent is in place. The banner then takes its
    // visibility from the last presentation, and hides if none has rendered yet.
    const bool handled = QWidget::event(event);
    // Placed into a layout after it rendered: show or hide as the banner says.
    if (event->type() == QEvent::ParentChange && parentWidget())
        setVisible(m_shown && m_shown->banner != OfflineBanner::none);
    return handled;
}

void OfflineSyncStatusView::toggleHelp()
{
    // A second click on the help button closes the panel.
    if (m_showingHelp) {
        closeHelp();
        return;
    }
    // Checked before each open, since the banner may since have moved into another window.
    ensureHelpOverlay();
    m_showingHelp = true;
    m_helpOverlay->open();
}

void OfflineSyncStatusView::closeHelp()
{
    // Hides rather than deletes, so the next open reuses the panel. The flag clears even when no
    // panel exists yet.
    m_showingHelp = false;
    if (m_helpOverlay)
        m_helpOverlay->hide();
}

void OfflineSyncStatusView::ensureHelpOverlay()
{
    QWidget* host = window();
    // An existing panel is kept only while it still sits in the banner's current window. Otherwise
    // the old one is deleted (nothing when the pointer is null) and a new one is built in the
    // present window.
    if (m_helpOverlay && m_helpOverlay->parentWidget() == host)
        return;
    delete m_helpOverlay;
    m_helpOverlay = new AnchoredOverlay(host);
    m_helpOverlay->setObjectName(QStringLiteral("offlineHelp"));
    m_helpText = new QLabel(m_offlineHelp);
    m_helpText->setObjectName(QStringLiteral("offlineHelpText"));
    m_helpText->setTextFormat(Qt::PlainText);
    m_helpText->setWordWrap(true);
    m_helpText->setFont(TallyfernTypography::callout());
    m_helpText->setAlignment(Qt::AlignLeading | Qt::AlignTop);
    m_helpText->setContentsMargins(helpPadding, helpPadding, helpPadding, helpPadding);
    m_helpText->setFixedWidth(helpWidth);
    m_helpText->setAutoFillBackground(true);
    m_helpOverlay->setContent(m_helpText);
    m_helpOverlay->setContentShadow(true);
    m_helpOverlay->setContentEdge(true);
    m_helpOverlay->setAnchor(m_help, AnchoredOverlay::Side::below);
    // The help button closes what it opened instead of the click counting as one outside.
    m_helpOverlay->setPassThrough(m_help);
    // A dismissal raised by the overlay runs closeHelp, so m_showingHelp stays in step with what
    // is on screen.
    connect(m_helpOverlay, &AnchoredOverlay::dismissRequested, this, &OfflineSyncStatusView::closeHelp);
    applyHelpColours();
}

void OfflineSyncStatusView::applyHelpColours()
{
    // Nothing to colour before the panel's first open.
    if (!m_helpText)
        return;
    // Window is the background that autoFillBackground paints, and WindowText is the text colour.
    QPalette palette = m_helpText->palette();
    palette.setColor(QPalette::Window, tallyfernPanel());
    palette.setColor(QPalette::WindowText, tallyfernLabel());
    m_helpText->setPalette(palette);
}

void OfflineSyncStatusView::paintEvent(QPaintEvent*)
{
    // The sync message and none keep a transparent background, so they draw nothing and the
    // parent's background shows through.
    if (!m_shown || m_shown->background.alpha() == 0)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), m_shown->background);
}

} // namespace tallyfern
