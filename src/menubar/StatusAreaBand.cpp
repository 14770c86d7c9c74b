/*
 * Builds the orange banner as one row of a warning symbol, a wrapping text label and a close
 * button, all kept to the top. render copies the model's last error into the label and shows the
 * band only while there is one. The close button only clears the model's error, so the band hides
 * at the next render, not on the click. applyColours tints the symbols and the text in the current
 * orange and runs again whenever the desktop appearance changes; paintEvent fills the background
 * with the same orange at low opacity.
 */
#include "StatusAreaBand.h"

#include "DesktopAppearance.h"
#include "ElidedTextLabel.h"
#include "MenuBarViewContext.h"
#include "SymbolButton.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TrackerModel.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QToolButton>

#include <limits>

namespace tallyfern {

namespace {

// The caption text of the banner, and its symbols beside the first line.
constexpr int captionPixelSize = 11;
constexpr int warningSymbolSize = 12;
constexpr int closeSymbolSize = 12;
constexpr QSize closeHitArea { 16, 16 };
constexpr int spacing = 8;
constexpr qreal backgroundOpacity = 0.12;

QFont captionFont()
{
    QFont font = QApplication::font();
    font.setPixelSize(captionPixelSize);
    return font;
}

} // namespace

StatusAreaBand::StatusAreaBand(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(padding, padding, padding, padding);
    row->setSpacing(spacing);

    m_symbol = new QLabel(this);
    m_symbol->setFixedSize(warningSymbolSize, warningSymbolSize);

    // Every line of the text shows: it wraps, inside a word too, and the band grows with it.
    m_text = new ElidedTextLabel(std::numeric_limits<int>::max(), this);
    m_text->setFont(captionFont());

    m_close = SymbolButton::make({ .symbolSize = closeSymbolSize, .hitArea = closeHitArea }, this);

    // The symbols keep to the first line of the text, however many lines follow.
    row->addWidget(m_symbol, 0, Qt::AlignTop);
    row->addWidget(m_text, 1, Qt::AlignTop);
    row->addWidget(m_close, 0, Qt::AlignTop);

    connect(m_close, &QAbstractButton::clicked, this, [this] { m_context.model().clearError(); });
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &StatusAreaBand::applyColours);
    // The band stays hidden until a render finds an error, so with no text it takes no room in its
    // layout.
    setVisible(false);
}

void StatusAreaBand::applyColours()
{
    const QColor orange = systemOrange();
    // The pixmap is drawn at the widget's device pixel ratio as it stands when the colours are
    // applied, so it matches the screen's density.
    m_symbol->setPixmap(SymbolImage::pixmap(
        QStringLiteral("exclamationmark.triangle.fill"), orange, warningSymbolSize, devicePixelRatioF()));
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, orange);
    m_text->setPalette(palette);
    m_close->setIcon(SymbolImage::icon(QStringLiteral("xmark"), orange, closeSymbolSize));
    update();
}

void StatusAreaBand::render()
{
    const std::optional<QString>& lastError = m_context.model().state().lastError;
    // With no error the previous text stays in the label; it simply goes out of sight with the
    // band.
    if (lastError)
        m_text->setText(*lastError);
    setVisible(lastError.has_value());
}

QString StatusAreaBand::text() const
{
    return m_text->text();
}

void StatusAreaBand::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), withOpacity(systemOrange(), backgroundOpacity));
}

} // namespace tallyfern
