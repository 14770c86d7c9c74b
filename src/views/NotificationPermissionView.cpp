/*
 * Builds the notification widgets once and redraws them from a presentation value computed from
 * the view's own state. Every state change goes through render: a settings read, a request
 * starting or ending, or an error. render calls presentNotificationPermission, sets visibility and
 * text, and then calls applyColours, while an appearance change calls applyColours alone. Reads
 * and permission requests run through runCommand on the model, and their callbacks store the
 * answer and render again.
 */
#include "NotificationPermissionView.h"

#include "BorderedButtonStyle.h"
#include "BundleInfo.h"
#include "DesktopAppearance.h"
#include "PlainTextLabel.h"
#include "RunCommand.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernTypography.h"
#include "TextColour.h"
#include "TrackerModel.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QShowEvent>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int rowSpacing = 8;
constexpr int symbolSize = 16;

} // namespace

// Takes the edition from the build's bundle info and uses a default-constructed launcher.
NotificationPermissionView::NotificationPermissionView(TrackerModel& model, QWidget* parent)
    : NotificationPermissionView(
        model, BundleInfo::compiledIn().isPublicEdition(), NotificationSettingsLauncher(), parent)
{ }

NotificationPermissionView::NotificationPermissionView(
    TrackerModel& model, bool publicEdition, NotificationSettingsLauncher launcher, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_publicEdition(publicEdition)
    , m_launcher(std::move(launcher))
{
    build();
    // A light or dark switch recolours the text and symbol without recomputing the presentation.
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, [this] { applyColours(); });
    // A change made in the desktop's settings shows when the user comes back.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            refreshPermission();
    });
    // Renders once before any read answers: the public edition starts in checking, the other
    // editions in not-used.
    render();
}

void NotificationPermissionView::build()
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(rowSpacing);

    m_statusRow = new QWidget(this);
    auto* statusLayout = new QHBoxLayout(m_statusRow);
    statusLayout->setContentsMargins(0, 0, 0, 0);
    statusLayout->setSpacing(6);
    m_symbol = new QLabel(m_statusRow);
    m_symbol->setObjectName(QStringLiteral("symbol"));
    // The label is a fixed square matching the size at which applyColours draws the symbol pixmap.
    m_symbol->setFixedSize(symbolSize, symbolSize);
    statusLayout->addWidget(m_symbol, 0, Qt::AlignVCenter);
    m_status = makePlainTextLabel(QStringLiteral("status"), TallyfernTypography::formBody(), m_statusRow);
    statusLayout->addWidget(m_status, 1);
    column->addWidget(m_statusRow);

    m_enable
        = makeBorderedButton(QStringLiteral("enable"), NotificationPermissionPresentation::enableButtonText(), this);
    connect(m_enable, &QPushButton::clicked, this, [this] { requestPermission(); });
    column->addWidget(m_enable, 0, Qt::AlignLeading);

    m_openSettings = makeBorderedButton(
        QStringLiteral("openSettings"), NotificationPermissionPresentation::settingsButtonText(), this);
    connect(m_openSettings, &QPushButton::clicked, this, [this] { openSettings(); });
    column->addWidget(m_openSettings, 0, Qt::AlignLeading);

    m_explanation = makePlainTextLabel(QStringLiteral("explanation"), TallyfernTypography::caption(), this);
    m_explanation->setText(NotificationPermissionPresentation::explanationText());
    column->addWidget(m_explanation);

    m_error = makePlainTextLabel(QStringLiteral("error"), TallyfernTypography::caption(), this);
    column->addWidget(m_error);
}

void NotificationPermissionView::render()
{
    m_shown = presentNotificationPermission({
        .publicEdition = m_publicEdition,
        .settings = m_settings,
        .requesting = m_requesting,
        .canOpenSettings = m_launcher.canOpen(),
        .errorMessage = m_errorMessage,
    });
    // Empty text, as in the enable-button state, hides the symbol and the status label together.
    m_statusRow->setVisible(!m_shown.text.isEmpty());
    m_status->setText(m_shown.text);
    m_symbol->setVisible(!m_shown.symbol.isEmpty());
    m_enable->setVisible(m_shown.showsEnableButton);
    m_enable->setEnabled(m_shown.enableButtonEnabled);
    m_openSettings->setVisible(m_shown.showsSettingsButton);
    m_explanation->setVisible(m_shown.showsExplanation);
    m_error->setVisible(m_shown.errorMessage.has_value());
    m_error->setText(m_shown.errorMessage.value_or(QString()));
    // The colours depend on the presentation's secondary flag and symbol, so they are reapplied
    // after every render.
    applyColours();
}

void NotificationPermissionView::applyColours()
{
    const Appearance appearance = DesktopAppearance::instance().current();
    const QColor label = tallyfernLabel(appearance);
    const QColor secondary = tallyfernSecondaryLabel(appearance);
    setTextColour(m_status, m_shown.secondary ? secondary : label);
    setTextColour(m_explanation, secondary);
    setTextColour(m_error, systemOrangeColors().resolve(appearance));
    // The symbol is drawn in the current label colour at the widget's device pixel ratio, so an
    // appearance change redraws it; an empty name clears the pixmap.
    m_symbol->setPixmap(m_shown.symbol.isEmpty()
            ? QPixmap()
            : SymbolImage::pixmap(m_shown.symbol, label, symbolSize, devicePixelRatioF()));
}

void NotificationPermissionView::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A window coming back from being minimised is covered by the activation that follows.
    if (!event->spontaneous())
        refreshPermission();
}

void NotificationPermissionView::refreshPermission()
{
    // The other editions never query the model, and their presentation does not depend on
    // settings.
    if (!m_publicEdition)
        return;
    runCommand(this, m_model.notificationSettings(), [this](NotificationSettings settings) {
        m_settings = settings;
        render();
    });
}

void NotificationPermissionView::requestPermission()
{
    // Ignores a click while a request runs, so two requests never overlap.
    if (m_requesting || !m_publicEdition)
        return;
    m_requesting = true;
    // A new attempt clears the previous error before the request goes out.
    m_errorMessage.reset();
    render();
    // The button stays disabled from this render until the final one, because m_requesting clears
    // only after the follow-up settings read answers.
    runCommand(this, m_model.requestNotificationPermission(), [this](bool asked) {
        if (!asked)
            m_errorMessage = NotificationPermissionPresentation::requestFailedText();
        // Whatever the answer, the settings tell what the user chose.
        runCommand(this, m_model.notificationSettings(), [this](NotificationSettings settings) {
            m_settings = settings;
            m_requesting = false;
            render();
        });
    });
}

void NotificationPermissionView::openSettings()
{
    // A successful start leaves an earlier message as it was.
    if (m_launcher.open())
        return;
    // A failed start shows a hint in the error line, which stays until the next permission request
    // clears or replaces it.
    m_errorMessage = NotificationPermissionPresentation::openSettingsFailedText();
    render();
}

} // namespace tallyfern
