/*
 * Builds the signed-out screen and keeps it current. build lays out, once, a single centred
 * column: brand, symbol, texts, progress row, four buttons and the build line. The model
 * subscription calls render on model changes. render gathers SessionRequiredInputs from the model,
 * asks presentSessionRequired for the presentation and, only when it differs from the last one
 * shown, pushes it into the widgets through apply. Colours are handled apart in applyColours,
 * which reruns on each desktop appearance change, so a theme change needs no render.
 */
#include "SessionRequiredView.h"

#include "AppBuildInfo.h"
#include "BundleInfo.h"
#include "DesktopAppearance.h"
#include "ProgressSpinner.h"
#include "RunCommand.h"
#include "SymbolImage.h"
#include "TallyfernBrand.h"
#include "TallyfernColors.h"
#include "TextColour.h"
#include "TrackerModel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

// Layout metrics in pixels: the margin around the column, the gap between its rows, the symbol's
// edge and the spinner's size.
constexpr int padding = 28;
constexpr int spacing = 18;
constexpr int symbolSize = 30;
constexpr int spinnerSize = 16;
// Room on either side of a button's title; the desktop's own button style leaves almost none.
constexpr int buttonTextInset = 16;

// The desktop's text styles this screen uses, in pixels.
constexpr int titleSize = 17;
constexpr int bodySize = 13;
constexpr int calloutSize = 12;
constexpr int captionSize = 10;

// Takes the font by value, so the widget's own font is the base and only its size and weight
// change; setPixelSize replaces any point size the base carried.
QFont sized(QFont font, int pixelSize, bool bold = false)
{
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    return font;
}

// A centred text of the screen, wrapped to its width; never markup, since messages come from
// outside.
QLabel* makeText(const QString& name, int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setWordWrap(true);
    label->setFont(sized(label->font(), pixelSize, bold));
    return label;
}

QPushButton* makeButton(const QString& name, QWidget* parent)
{
    auto* button = new QPushButton(parent);
    button->setObjectName(name);
    button->setFont(sized(button->font(), bodySize));
    // Tabbing reaches it; a click leaves the keyboard focus where it was.
    button->setFocusPolicy(Qt::TabFocus);
    return button;
}

// An absent button is hidden and otherwise left untouched, so it keeps its last title and enabled
// state for when it shows again.
void showButton(QPushButton* button, const std::optional<SessionRequiredPresentation::Button>& shown)
{
    button->setVisible(shown.has_value());
    if (!shown)
        return;
    // The minimum width is recomputed only when the title changes. It is the title's advance in
    // the button's font plus one inset on each side: a 120-pixel title gets a 152-pixel minimum.
    if (button->text() != shown->title) {
        button->setText(shown->title);
        button->setMinimumWidth(button->fontMetrics().horizontalAdvance(shown->title) + 2 * buttonTextInset);
    }
    button->setEnabled(shown->enabled);
}

void showText(QLabel* label, const std::optional<QString>& text)
{
    // Same rule as for buttons: an absent text hides the label, and an unchanged text is not set
    // again.
    label->setVisible(text.has_value());
    if (text && label->text() != *text)
        label->setText(*text);
}

} // namespace

SessionRequiredView::SessionRequiredView(TrackerModel& model, QWidget* parent)
    : SessionRequiredView(model, ApplicationBundle::main().info, parent)
{ }

SessionRequiredView::SessionRequiredView(TrackerModel& model, QVariantMap bundleInfo, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_bundleInfo(std::move(bundleInfo))
{
    // Widgets must exist before applyColours styles them and before the subscription, created
    // last, can render into them.
    build();
    applyColours();
    // The connection has this view as its context, so Qt ends it when the view is destroyed.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &SessionRequiredView::applyColours);
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

SessionRequiredView::~SessionRequiredView() = default;

void SessionRequiredView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(spacing);

    m_brand = new TallyfernBrand(this);
    column->addWidget(m_brand, 0, Qt::AlignHCenter);
    // This stretch and the one above the build line have equal weight and split any spare height.
    // The brand stays at the top, the build line at the bottom, and the message block in the
    // middle.
    column->addStretch(1);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    m_title = makeText(QStringLiteral("title"), titleSize, true, this);
    column->addWidget(m_title);
    m_explanation = makeText(QStringLiteral("explanation"), bodySize, false, this);
    column->addWidget(m_explanation);
    m_unsyncedNote = makeText(QStringLiteral("unsyncedNote"), calloutSize, false, this);
    column->addWidget(m_unsyncedNote);
    m_runningNote = makeText(QStringLiteral("runningNote"), calloutSize, false, this);
    column->addWidget(m_runningNote);

    m_message = makeText(QStringLiteral("message"), calloutSize, false, this);
    column->addWidget(m_message);
    // A container row, so the spinner and its text show and hide together through one setVisible
    // in apply.
    m_progress = new QWidget(this);
    auto* progressRow = new QHBoxLayout(m_progress);
    progressRow->setContentsMargins(0, 0, 0, 0);
    progressRow->setSpacing(8);
    m_spinner = new ProgressSpinner(spinnerSize, m_progress);
    progressRow->addWidget(m_spinner);
    m_progressText = new QLabel(m_progress);
    m_progressText->setObjectName(QStringLiteral("progress"));
    m_progressText->setTextFormat(Qt::PlainText);
    m_progressText->setFont(sized(m_progressText->font(), bodySize));
    progressRow->addWidget(m_progressText);
    column->addWidget(m_progress, 0, Qt::AlignHCenter);

    m_cancelSignIn = makeButton(QStringLiteral("cancelSignIn"), this);
    // Cancel calls the model directly; the other buttons hand the command the model returns to
    // runCommand with this view.
    connect(m_cancelSignIn, &QPushButton::clicked, this, [this] { m_model.cancelSignIn(); });
    column->addWidget(m_cancelSignIn, 0, Qt::AlignHCenter);
    m_signIn = makeButton(QStringLiteral("signIn"), this);
    connect(m_signIn, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signIn()); });
    column->addWidget(m_signIn, 0, Qt::AlignHCenter);
    m_retrySignOut = makeButton(QStringLiteral("retrySignOut"), this);
    // Retry and local sign-out run the same sign-out command; the presentation decides which of
    // them shows.
    connect(m_retrySignOut, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signOut()); });
    column->addWidget(m_retrySignOut, 0, Qt::AlignHCenter);
    m_localSignOut = makeButton(QStringLiteral("localSignOut"), this);
    connect(m_localSignOut, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signOut()); });
    column->addWidget(m_localSignOut, 0, Qt::AlignHCenter);

    column->addStretch(1);
    m_buildLine = makeText(QStringLiteral("buildLine"), captionSize, false, this);
    m_buildLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_buildLine);
}

void SessionRequiredView::render()
{
    const std::optional<TimeEntry> current = m_model.presentedCurrentEntry();
    const TrackerState& state = m_model.state();
    // timerRunning needs both a presented entry and that entry running; with no entry it is false.
    const SessionRequiredPresentation shown = presentSessionRequired({
        .requiresSignIn = m_model.requiresSignIn(),
        .isPublicCustomer = m_model.serverConfiguration().isPublicCustomer(),
        .offlinePendingCount = state.offlinePendingCount,
        .timerRunning = current && current->isRunning(),
        .authState = state.authState,
        .isSigningOut = m_model.isSigningOut(),
    });
    // Comparing whole presentations skips apply when nothing visible changed, so unrelated model
    // changes leave texts and buttons alone. The first render always applies, because m_shown
    // starts empty.
    if (shown != m_shown) {
        apply(shown);
        m_shown = shown;
    }
    // The build line is not part of the presentation, so it is recomputed on every render and set
    // only when its text differs.
    const QString buildLine = AppBuildInfo::display(m_model.serverConfiguration().baseURL(), m_bundleInfo);
    if (m_buildLine->text() != buildLine)
        m_buildLine->setText(buildLine);
}

void SessionRequiredView::apply(const SessionRequiredPresentation& shown)
{
    // Title and explanation are always present, so they are set directly; the optional parts go
    // through showText and showButton, which hide what is absent.
    m_title->setText(shown.title);
    m_explanation->setText(shown.explanation);
    showText(m_unsyncedNote, shown.unsyncedNote);
    showText(m_runningNote, shown.runningNote);
    showText(m_message, shown.message);
    m_progress->setVisible(shown.progress.has_value());
    // The text changes only when a progress message exists; while hidden, the row keeps its last
    // text.
    if (shown.progress)
        m_progressText->setText(*shown.progress);
    showButton(m_cancelSignIn, shown.cancelSignIn);
    showButton(m_signIn, shown.signIn);
    showButton(m_retrySignOut, shown.retrySignOut);
    showButton(m_localSignOut, shown.localSignOut);
}

void SessionRequiredView::applyColours()
{
    // Each call reads the current appearance and rebuilds the symbol pixmap and both style sheets,
    // so it can rerun on every appearance change.
    const Appearance appearance = DesktopAppearance::instance().current();
    const QColor label = tallyfernLabel(appearance);
    const QColor secondary = tallyfernSecondaryLabel(appearance);
    // The pixmap is rendered at the widget's device pixel ratio, so the symbol matches the
    // screen's density.
    m_symbol->setPixmap(SymbolImage::pixmap(QStringLiteral("person.crop.circle.badge.exclamationmark"),
        tallyfernViolet(), symbolSize, devicePixelRatioF()));
    setTextColour(m_explanation, secondary);
    setTextColour(m_runningNote, secondary);
    setTextColour(m_buildLine, secondary);
    // Only the message, which carries failure texts, gets the orange resolved for the appearance.
    setTextColour(m_message, systemOrangeColors().resolve(appearance));

    const QColor violet = tallyfernViolet();
    // Sign-in is the only filled button. Its hover and pressed backgrounds come from the same
    // violet: lighter(112) raises its value by 12%, and darker(120) divides it by 1.2, about 17%
    // darker. Disabled, it fades to 40% opacity with 70% white text. Cancel and retry keep the
    // desktop's button style.
    m_signIn->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: 6px 16px; }"
                       " QPushButton:hover { background: %2; }"
                       " QPushButton:pressed { background: %3; }"
                       " QPushButton:disabled { background: %4; color: %5; }")
            .arg(styleSheetColour(violet), styleSheetColour(violet.lighter(112)), styleSheetColour(violet.darker(120)),
                styleSheetColour(withOpacity(violet, 0.4)), styleSheetColour(withOpacity(Qt::white, 0.7))));
    // Local sign-out is drawn as borderless text in the label colour. It switches to the secondary
    // colour while pressed and to 40% label opacity when disabled.
    m_localSignOut->setStyleSheet(
        QStringLiteral("QPushButton { background: transparent; border: none; color: %1;"
                       " padding: 2px 6px; }"
                       " QPushButton:pressed { color: %2; }"
                       " QPushButton:disabled { color: %3; }")
            .arg(styleSheetColour(label), styleSheetColour(secondary), styleSheetColour(withOpacity(label, 0.4))));
}

QSize SessionRequiredView::sizeHint() const
{
    return { naturalWidth, heightForWidth(naturalWidth) };
}

QSize SessionRequiredView::minimumSizeHint() const
{
    // The minimum width is the layout's own, so the view may narrow below naturalWidth, while the
    // height stays the one needed at naturalWidth.
    return { layout()->minimumSize().width(), heightForWidth(naturalWidth) };
}

void SessionRequiredView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Each paint fills the whole rect with the canvas colour behind the child widgets.
    painter.fillRect(rect(), tallyfernCanvas());
}

} // namespace tallyfern
