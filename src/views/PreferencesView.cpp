/*
 * Builds the preferences window and keeps its controls in step with the model. Every section is
 * built once in the constructor and coloured for the current appearance. Each model change runs
 * render, which collects the model's values, asks presentPreferences for the content and applies
 * it only when it differs from the last one applied. User actions call a model setter and then
 * renderNow, which forces a full reapply. Section panels are painted through an event filter, and
 * captions are found by a property when recolouring.
 */
#include "PreferencesView.h"

#include "AppBuildInfo.h"
#include "BorderedButtonStyle.h"
#include "BundleInfo.h"
#include "DesktopAppearance.h"
#include "MinuteStepper.h"
#include "PlainTextLabel.h"
#include "RunCommand.h"
#include "SymbolImage.h"
#include "TallyfernBrand.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TrackerModel.h"
#include "VioletCheckBox.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

// Pixel sizes for the window: its margins, the gaps between and inside sections, the minute
// fields' fixed width and the section headers' font size. panelRadius rounds the drawn panel
// corners.
constexpr int padding = 8;
constexpr int sectionSpacing = 14;
constexpr int headerSpacing = 6;
constexpr int panelPadding = 12;
constexpr int rowSpacing = 8;
constexpr int minuteFieldWidth = 80;
constexpr int headerPixelSize = 13;
constexpr qreal panelRadius = 8;
constexpr int warningSymbolSize = 13;
constexpr int warningSymbolSpacing = 5;
constexpr const char* warningSymbol = "lock.shield";

// The property that marks a caption, which takes the secondary text colour.
constexpr const char* captionProperty = "tallyfernCaption";

QLabel* makeCaption(const QString& name, QWidget* parent)
{
    QLabel* label = makePlainTextLabel(name, TallyfernTypography::caption(), parent);
    label->setProperty(captionProperty, true);
    return label;
}

void showText(QLabel* label, const std::optional<QString>& text)
{
    // An absent text hides the label and leaves its old contents. A present text is set only when
    // it differs.
    label->setVisible(text.has_value());
    if (text && label->text() != *text)
        label->setText(*text);
}

void showButton(QPushButton* button, const std::optional<PreferencesPresentation::Button>& shown)
{
    // An absent button hides. Otherwise its title and enabled state are updated, so a disabled
    // button stays visible.
    button->setVisible(shown.has_value());
    if (!shown)
        return;
    if (button->text() != shown->title)
        button->setText(shown->title);
    button->setEnabled(shown->enabled);
}

// A label beside a control in a row; it does not wrap, since its row gives it its full width.
QLabel* makeRowText(const QString& name, const QString& text, QWidget* parent)
{
    QLabel* label = makePlainTextLabel(name, TallyfernTypography::formBody(), parent);
    label->setWordWrap(false);
    label->setText(text);
    return label;
}

MinuteStepper* makeMinuteField(const QString& name, qint64 minimum, qint64 maximum, const QString& accessibleName,
    const QString& help, QWidget* parent)
{
    // The stepper gets its range here, and the tooltip states the same range to the user.
    auto* field = new MinuteStepper(minimum, maximum, parent);
    field->setObjectName(name);
    field->setFixedWidth(minuteFieldWidth);
    field->setFont(TallyfernTypography::formBody());
    field->setAccessibleName(accessibleName);
    field->setToolTip(help);
    return field;
}

} // namespace

// Reads the running application's bundle information and passes it to the constructor that takes
// it as a parameter.
PreferencesView::PreferencesView(TrackerModel& model, QWidget* notificationPanel, QWidget* parent)
    : PreferencesView(model, notificationPanel, ApplicationBundle::main().info, parent)
{ }

PreferencesView::PreferencesView(
    TrackerModel& model, QWidget* notificationPanel, QVariantMap bundleInfo, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_bundleInfo(std::move(bundleInfo))
{
    // render never writes the shortcut field. It is filled once here and again after a save, so
    // text being typed is not overwritten by later model changes.
    build(notificationPanel);
    applyColours();
    // An appearance change only recolours: colours are not part of the presentation, so render
    // would not see the change.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &PreferencesView::applyColours);
    m_shortcut->setText(m_model.shortcutDisplayText());
    m_subscription = std::make_unique<ModelSubscription>(&m_model, &TrackerModel::changed, this, [this] { render(); });
    m_subscription->renderNow();
}

PreferencesView::~PreferencesView()
{
    // A minute field that loses the focus as the window goes commits its text; by then nothing is
    // left here to take it.
    m_idle->disconnect(this);
    m_longTimer->disconnect(this);
}

QVBoxLayout* PreferencesView::addSection(QVBoxLayout* column, const QString& name, const QString& header)
{
    // Each section is a block holding a bold header above a framed panel. The panel gets the
    // section's name and the header gets the name with "Header" appended, and callers add rows to
    // the returned panel layout.
    auto* block = new QWidget(this);
    auto* blockColumn = new QVBoxLayout(block);
    blockColumn->setContentsMargins(0, 0, 0, 0);
    blockColumn->setSpacing(headerSpacing);
    QFont headerFont = TallyfernTypography::formBody();
    headerFont.setPixelSize(headerPixelSize);
    headerFont.setBold(true);
    QLabel* title = makePlainTextLabel(name + QStringLiteral("Header"), headerFont, block);
    title->setText(header);
    title->setAccessibleName(header);
    blockColumn->addWidget(title);

    auto* panel = new QFrame(block);
    panel->setObjectName(name);
    // Drawn here rather than by a style sheet: one would give the labels inside the palette they
    // first had whenever the appearance changes.
    panel->installEventFilter(this);
    // Listed here so eventFilter paints this panel and applyColours repaints it.
    m_panels.push_back(panel);
    auto* section = new QVBoxLayout(panel);
    section->setContentsMargins(panelPadding, panelPadding, panelPadding, panelPadding);
    section->setSpacing(rowSpacing);
    blockColumn->addWidget(panel);
    column->addWidget(block);
    return section;
}

QLabel* PreferencesView::addCaption(QVBoxLayout* section, const QString& name, const QString& text)
{
    QLabel* caption = makeCaption(name, this);
    caption->setText(text);
    // Adding the caption to the section's layout moves it into the panel.
    section->addWidget(caption);
    return caption;
}

void PreferencesView::build(QWidget* notificationPanel)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(padding, padding, padding, padding);
    column->setSpacing(sectionSpacing);

    column->addWidget(new TallyfernBrand(this), 0, Qt::AlignHCenter);

    QVBoxLayout* general = addSection(column, QStringLiteral("general"), QStringLiteral("General"));
    m_launchAtLogin = new VioletCheckBox(QStringLiteral("Launch Tallyfern at login"), this);
    m_launchAtLogin->setObjectName(QStringLiteral("launchAtLogin"));
    // clicked fires only on the user's click, not on apply's setChecked, so showing the model's
    // value never writes back to the model.
    connect(m_launchAtLogin, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.setLaunchAtLogin(checked);
        renderNow();
    });
    general->addWidget(m_launchAtLogin);
    addCaption(general, QStringLiteral("launchAtLoginNote"),
        QStringLiteral("The app stays in the panel so a timer can be started quickly."));
    m_showSeconds = new VioletCheckBox(QStringLiteral("Show seconds in timer displays"), this);
    m_showSeconds->setObjectName(QStringLiteral("showSeconds"));
    connect(m_showSeconds, &QCheckBox::clicked, this, [this](bool checked) {
        m_model.setShowTimerSeconds(checked);
        renderNow();
    });
    general->addWidget(m_showSeconds);
    addCaption(general, QStringLiteral("showSecondsNote"),
        QStringLiteral("Off by default. Turn this on to use H:MM:SS instead of H:MM."));

    QVBoxLayout* shortcut = addSection(column, QStringLiteral("shortcut"), QStringLiteral("Global shortcut"));
    // The row has no parent until addLayout takes it into the section.
    auto* shortcutRow = new QHBoxLayout;
    shortcutRow->setSpacing(rowSpacing);
    m_shortcut = new QLineEdit(this);
    m_shortcut->setObjectName(QStringLiteral("shortcutField"));
    m_shortcut->setPlaceholderText(QStringLiteral("Shortcut"));
    m_shortcut->setAccessibleName(QStringLiteral("Shortcut"));
    m_shortcut->setFont(TallyfernTypography::formBody());
    shortcutRow->addWidget(m_shortcut, 1, Qt::AlignVCenter);
    // The shortcut reaches the model only through Save, not as it is typed.
    QPushButton* save = makeBorderedButton(QStringLiteral("saveShortcut"), QStringLiteral("Save"), this);
    connect(save, &QPushButton::clicked, this, &PreferencesView::saveShortcut);
    shortcutRow->addWidget(save, 0, Qt::AlignVCenter);
    shortcut->addLayout(shortcutRow);
    m_shortcutExplanation = makeCaption(QStringLiteral("shortcutExplanation"), this);
    shortcut->addWidget(m_shortcutExplanation);
    addCaption(shortcut, QStringLiteral("shortcutKeys"), PreferencesPresentation::shortcutKeys);
    // The warning with its symbol, both in orange; the symbol keeps to the first line of the text.
    m_shortcutWarningRow = new QWidget(this);
    m_shortcutWarningRow->setObjectName(QStringLiteral("shortcutWarningRow"));
    auto* warningRow = new QHBoxLayout(m_shortcutWarningRow);
    warningRow->setContentsMargins(0, 0, 0, 0);
    warningRow->setSpacing(warningSymbolSpacing);
    m_shortcutWarningSymbol = new QLabel(m_shortcutWarningRow);
    m_shortcutWarningSymbol->setObjectName(QStringLiteral("shortcutWarningSymbol"));
    m_shortcutWarningSymbol->setFixedSize(warningSymbolSize, warningSymbolSize);
    warningRow->addWidget(m_shortcutWarningSymbol, 0, Qt::AlignTop);
    m_shortcutWarning = makeCaption(QStringLiteral("shortcutWarning"), m_shortcutWarningRow);
    warningRow->addWidget(m_shortcutWarning, 1, Qt::AlignTop);
    shortcut->addWidget(m_shortcutWarningRow);

    QVBoxLayout* idle = addSection(column, QStringLiteral("idle"), QStringLiteral("Idle detection"));
    auto* idleRow = new QHBoxLayout;
    idleRow->setSpacing(rowSpacing);
    idleRow->addWidget(makeRowText(QStringLiteral("idleLead"), QStringLiteral("Ask after"), this));
    m_idle = makeMinuteField(QStringLiteral("idleMinutes"), PreferencesPresentation::minimumIdleMinutes,
        PreferencesPresentation::maximumIdleMinutes, QStringLiteral("Idle timeout in minutes"),
        QStringLiteral("Enter 1\u2013120 minutes"), this);
    // A step stores a clamped value at once. Typed text waits for the field to commit and goes
    // through commitIdle.
    connect(m_idle, &MinuteStepper::stepped, this, [this](qint64 minutes) {
        m_model.setIdleSettings(PreferencesPresentation::idleMinutesToStore(minutes));
        renderNow();
    });
    connect(m_idle, &MinuteStepper::committed, this, &PreferencesView::commitIdle);
    idleRow->addWidget(m_idle);
    idleRow->addWidget(makeRowText(QStringLiteral("idleUnit"), QStringLiteral("minutes of no activity"), this));
    idleRow->addStretch(1);
    idle->addLayout(idleRow);
    addCaption(idle, QStringLiteral("idleNote"),
        QStringLiteral("When a running timer is idle, choose to keep, remove, or reassign the idle time."));

    QVBoxLayout* longTimer = addSection(column, QStringLiteral("longTimer"), QStringLiteral("Long-running timer"));
    auto* longRow = new QHBoxLayout;
    longRow->setSpacing(rowSpacing);
    longRow->addWidget(makeRowText(QStringLiteral("longTimerLead"), QStringLiteral("Remind after"), this));
    // The range starts at 0, which presentPreferences labels as disabled.
    m_longTimer = makeMinuteField(QStringLiteral("longTimerMinutes"), PreferencesPresentation::minimumLongTimerMinutes,
        PreferencesPresentation::maximumLongTimerMinutes, QStringLiteral("Long-running timer minutes"),
        QStringLiteral("Enter 0\u20131440 minutes; zero disables reminders"), this);
    connect(m_longTimer, &MinuteStepper::stepped, this, [this](qint64 minutes) {
        m_model.setLongTimerMinutes(PreferencesPresentation::steppedLongTimerMinutes(minutes));
        renderNow();
    });
    connect(m_longTimer, &MinuteStepper::committed, this, &PreferencesView::commitLongTimer);
    longRow->addWidget(m_longTimer);
    // Empty at build time: the presentation supplies the unit, which changes to mark zero as
    // disabled.
    m_longTimerUnit = makeRowText(QStringLiteral("longTimerUnit"), QString(), this);
    longRow->addWidget(m_longTimerUnit);
    longRow->addStretch(1);
    longTimer->addLayout(longRow);
    addCaption(longTimer, QStringLiteral("longTimerNote"),
        QStringLiteral("Set to zero to disable. Reminders never stop your timer automatically."));

    buildAccount(addSection(column, QStringLiteral("account"), QStringLiteral("Account")));

    QVBoxLayout* notifications = addSection(column, QStringLiteral("notifications"), QStringLiteral("Notifications"));
    if (notificationPanel) {
        // The given panel becomes a child of this view and sits inside the Notifications section.
        notificationPanel->setParent(this);
        notifications->addWidget(notificationPanel);
    } else {
        notifications->parentWidget()->hide();
    }

    QVBoxLayout* support = addSection(column, QStringLiteral("support"), QStringLiteral("Support"));
    QPushButton* share = makeBorderedButton(
        QStringLiteral("shareDiagnostics"), QStringLiteral("Share diagnostics with support\u2026"), this);
    connect(share, &QPushButton::clicked, this, [this] { runCommand(this, m_model.exportOfflineDetails(true)); });
    support->addWidget(share, 0, Qt::AlignLeft);
    addCaption(support, QStringLiteral("supportNote"),
        QStringLiteral("Review and save recent technical history for support. Notes and credentials are excluded. "
                       "Nothing is sent automatically."));

    QVBoxLayout* updates = addSection(column, QStringLiteral("updates"), QStringLiteral("Updates"));
    m_checkForUpdates
        = makeBorderedButton(QStringLiteral("checkForUpdates"), QStringLiteral("Check for updates"), this);
    // Rendered right away so the updater status the model now reports shows under the button.
    connect(m_checkForUpdates, &QPushButton::clicked, this, [this] {
        m_model.checkForUpdates();
        renderNow();
    });
    updates->addWidget(m_checkForUpdates, 0, Qt::AlignLeft);
    m_updateStatus = makeCaption(QStringLiteral("updateStatus"), this);
    updates->addWidget(m_updateStatus);

    // The stretch keeps the build line at the bottom when the window is taller than its sections.
    column->addStretch(1);
    m_buildLine = makeCaption(QStringLiteral("buildLine"), this);
    m_buildLine->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    // Selectable so the build details can be copied.
    m_buildLine->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_buildLine);
}

void PreferencesView::buildAccount(QVBoxLayout* section)
{
    // Every form of the account block is built once and stacked here. apply shows only the parts
    // the presentation holds.
    m_signOutFailure = makeCaption(QStringLiteral("signOutFailure"), this);
    section->addWidget(m_signOutFailure);
    m_retrySignOut = makeBorderedButton(QStringLiteral("retrySignOut"), QStringLiteral("Retry sign-out"), this);
    connect(m_retrySignOut, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signOut()); });
    section->addWidget(m_retrySignOut, 0, Qt::AlignLeft);

    m_signIn = new QPushButton(QStringLiteral("Sign in to Tallyfern"), this);
    m_signIn->setObjectName(QStringLiteral("signIn"));
    m_signIn->setFont(TallyfernTypography::callout());
    m_signIn->setAutoDefault(false);
    connect(m_signIn, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signIn()); });
    section->addWidget(m_signIn, 0, Qt::AlignLeft);

    // Name, e-mail and Sign out share one row, which apply shows or hides together on whether a
    // Sign out button is present.
    m_signedIn = new QWidget(this);
    m_signedIn->setObjectName(QStringLiteral("signedIn"));
    auto* signedInRow = new QHBoxLayout(m_signedIn);
    signedInRow->setContentsMargins(0, 0, 0, 0);
    signedInRow->setSpacing(rowSpacing);
    auto* who = new QVBoxLayout;
    who->setSpacing(2);
    m_displayName = makePlainTextLabel(QStringLiteral("displayName"), TallyfernTypography::formBody(), m_signedIn);
    who->addWidget(m_displayName);
    m_email = makeCaption(QStringLiteral("email"), m_signedIn);
    who->addWidget(m_email);
    signedInRow->addLayout(who, 1);
    m_signOut = makeBorderedButton(QStringLiteral("signOut"), QStringLiteral("Sign out"), m_signedIn);
    connect(m_signOut, &QPushButton::clicked, this, [this] { runCommand(this, m_model.signOut()); });
    signedInRow->addWidget(m_signOut, 0, Qt::AlignVCenter);
    section->addWidget(m_signedIn);

    // The workspace rows sit outside the signed-in row, and each shows on its own value.
    m_workspaceName = makePlainTextLabel(QStringLiteral("workspaceName"), TallyfernTypography::formBody(), this);
    section->addWidget(m_workspaceName);
    m_switchWorkspace
        = makeBorderedButton(QStringLiteral("switchWorkspace"), QStringLiteral("Switch workspace\u2026"), this);
    connect(m_switchWorkspace, &QPushButton::clicked, this, [this] { runCommand(this, m_model.switchWorkspace()); });
    section->addWidget(m_switchWorkspace, 0, Qt::AlignLeft);
    m_switchBlockReason = makeCaption(QStringLiteral("switchBlockReason"), this);
    section->addWidget(m_switchBlockReason);
}

void PreferencesView::render()
{
    const TrackerState& state = m_model.state();
    const PreferencesPresentation shown = presentPreferences({
        .launchesAtLogin = m_model.launchesAtLogin(),
        .showTimerSeconds = state.preferences.showTimerSeconds,
        .idleThresholdSeconds = state.preferences.idleThresholdSeconds,
        .longTimerMinutes = state.preferences.longTimerMinutes,
        .shortcutDisplayText = m_model.shortcutDisplayText(),
        .shortcutWorksInOtherApplications = m_model.shortcutWorksInOtherApplications(),
        .authState = state.authState,
        .isSigningOut = m_model.isSigningOut(),
        .isPublicCustomer = m_model.serverConfiguration().isPublicCustomer(),
        .workspaceSwitchBlockReason = m_model.workspaceSwitchBlockReason(),
        .canCheckForUpdates = m_model.canCheckForUpdates(),
        .updaterStatus = m_model.updaterStatus(),
    });
    // The build line is not part of the presentation, so it is checked on every render from the
    // server address and the bundle information.
    if (shown != m_shown) {
        apply(shown);
        m_shown = shown;
    }
    const QString buildLine = AppBuildInfo::display(m_model.serverConfiguration().baseURL(), m_bundleInfo);
    if (m_buildLine->text() != buildLine)
        m_buildLine->setText(buildLine);
}

void PreferencesView::renderNow()
{
    // Applied whole even when the model holds what it held: the control the user just changed
    // shows the user's change until then.
    m_shown.reset();
    // Runs render through the subscription. With m_shown cleared, the comparison in render fails
    // and everything is applied.
    m_subscription->renderNow();
}

void PreferencesView::apply(const PreferencesPresentation& shown)
{
    // setChecked does not emit clicked, so applying the model's values does not call the setters
    // again.
    m_launchAtLogin->setChecked(shown.launchAtLogin);
    m_showSeconds->setChecked(shown.showTimerSeconds);
    showText(m_shortcutExplanation, shown.shortcutExplanation);
    showText(m_shortcutWarning, shown.shortcutWarning);
    // The row follows the warning, so the symbol hides along with its text.
    m_shortcutWarningRow->setVisible(shown.shortcutWarning.has_value());
    m_idle->showMinutes(shown.idleMinutes);
    m_longTimer->showMinutes(shown.longTimerMinutes);
    m_longTimerUnit->setText(shown.longTimerUnit);

    const PreferencesPresentation::Account& account = shown.account;
    showText(m_signOutFailure, account.signOutFailure);
    showButton(m_retrySignOut, account.retrySignOut);
    showButton(m_signIn, account.signIn);
    // The signed-in row shows exactly when the Sign out button does.
    m_signedIn->setVisible(account.signOut.has_value());
    showText(m_displayName, account.displayName);
    showText(m_email, account.email);
    showButton(m_signOut, account.signOut);
    showText(m_workspaceName, account.workspaceName);
    showButton(m_switchWorkspace, account.switchWorkspace);
    showText(m_switchBlockReason, account.switchBlockReason);

    m_checkForUpdates->setEnabled(shown.checkForUpdatesEnabled);
    showText(m_updateStatus, shown.updateStatus);
}

void PreferencesView::saveShortcut()
{
    // The setter's outcome is not inspected here: the field is reloaded from the model either way.
    m_model.setGlobalShortcut(m_shortcut->text());
    // The stored shortcut in its normal form after a save, the old one again after a refusal.
    m_shortcut->setText(m_model.shortcutDisplayText());
    renderNow();
}

void PreferencesView::commitIdle(const QString& text)
{
    // Text that is not a whole number in the field's locale stores nothing, and the render that
    // follows puts the stored value back in the field. A number is clamped, so typing 0 stores 1
    // and 200 stores 120.
    if (const std::optional<qint64> minutes = PreferencesPresentation::readMinutes(text, m_idle->locale()))
        m_model.setIdleSettings(PreferencesPresentation::idleMinutesToStore(*minutes));
    renderNow();
}

void PreferencesView::commitLongTimer(const QString& text)
{
    // Passed on as typed: the model keeps it within its own bounds.
    if (const std::optional<qint64> minutes = PreferencesPresentation::readMinutes(text, m_longTimer->locale()))
        m_model.setLongTimerMinutes(*minutes);
    // As with the idle field, the full render resets the field to whatever the model kept.
    renderNow();
}

void PreferencesView::applyColours()
{
    const Appearance appearance = DesktopAppearance::instance().current();
    const QColor secondary = tallyfernSecondaryLabel(appearance);
    // Every label marked as a caption takes the secondary colour, wherever it sits. The warning
    // and the sign-out failure are captions too, so their own colours are set after this loop to
    // override it.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->property(captionProperty).toBool())
            setTextColour(label, secondary);
    }
    const QColor orange = systemOrangeColors().resolve(appearance);
    setTextColour(m_shortcutWarning, orange);
    m_shortcutWarningSymbol->setPixmap(SymbolImage::pixmap(
        QLatin1String(warningSymbol), orange, warningSymbolSize, m_shortcutWarningSymbol->devicePixelRatioF()));
    setTextColour(m_signOutFailure, tallyfernLabel(appearance));

    // Panels take their colours at paint time in eventFilter, so a repaint is enough to restyle
    // them.
    for (QObject* panel : m_panels)
        static_cast<QWidget*>(panel)->update();

    const QColor violet = tallyfernViolet();
    // The sign-in button is a filled violet button. Its hover, pressed and disabled looks are all
    // derived from the same violet.
    m_signIn->setStyleSheet(
        QStringLiteral("QPushButton { background: %1; color: white; border: none; border-radius: 6px;"
                       " padding: 5px 14px; }"
                       " QPushButton:hover { background: %2; }"
                       " QPushButton:pressed { background: %3; }"
                       " QPushButton:disabled { background: %4; color: %5; }")
            .arg(styleSheetColour(violet), styleSheetColour(violet.lighter(112)), styleSheetColour(violet.darker(120)),
                styleSheetColour(withOpacity(violet, 0.4)), styleSheetColour(withOpacity(Qt::white, 0.7))));
}

bool PreferencesView::eventFilter(QObject* watched, QEvent* event)
{
    // Only the paint events of the registered panels are taken over. Returning true stops the
    // frame's own drawing.
    if (event->type() == QEvent::Paint && m_panels.contains(watched)) {
        auto* panel = static_cast<QWidget*>(watched);
        const Appearance appearance = DesktopAppearance::instance().current();
        QPainter painter(panel);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(tallyfernBorder(appearance), 1));
        painter.setBrush(tallyfernPanelColors().resolve(appearance));
        // Inset by half a pixel so the 1-pixel antialiased border lands on whole pixels and is not
        // clipped at the panel's edges.
        painter.drawRoundedRect(QRectF(panel->rect()).adjusted(0.5, 0.5, -0.5, -0.5), panelRadius, panelRadius);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void PreferencesView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The canvas fills the whole view behind the sections, whose panels draw over it.
    painter.fillRect(rect(), tallyfernCanvas());
}

} // namespace tallyfern
