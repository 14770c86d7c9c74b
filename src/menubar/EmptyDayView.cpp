/*
 * Builds the page that the entry list shows for a day without entries: a centred column of a
 * symbol, a bold headline, a caption and a start button. Stretches above and below keep the column
 * vertically centred. The button asks the view context for the entry composer. render() recomputes
 * the headline from the selected date, the calendar and the clock. applyColours() repaints the
 * symbol and caption in the secondary colour, once at construction and again on each desktop
 * appearance change.
 */
#include "EmptyDayView.h"

#include "Clock.h"
#include "DesktopAppearance.h"
#include "EntryRowPresentation.h"
#include "MenuBarViewContext.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace tallyfern {

namespace {

constexpr int spacing = 12;
constexpr int symbolSize = 30;
constexpr int headlineSize = 13;
constexpr int captionSize = 11;

// Plain text, so a headline or caption containing markup characters shows literally rather than
// being interpreted as rich text.
QLabel* makeLabel(int pixelSize, bool bold, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setAlignment(Qt::AlignCenter);
    QFont font = label->font();
    font.setPixelSize(pixelSize);
    font.setBold(bold);
    label->setFont(font);
    return label;
}

} // namespace

EmptyDayView::EmptyDayView(MenuBarViewContext& context, QWidget* parent)
    : QWidget(parent)
    , m_context(context)
{
    auto* column = new QVBoxLayout(this);
    column->setSpacing(spacing);
    // Paired with the closing stretch below, this splits spare height evenly, keeping the widgets
    // in the middle.
    column->addStretch(1);

    m_symbol = new QLabel(this);
    m_symbol->setAlignment(Qt::AlignCenter);
    m_headline = makeLabel(headlineSize, true, this);
    m_headline->setObjectName(QStringLiteral("headline"));
    m_caption = makeLabel(captionSize, false, this);
    m_caption->setObjectName(QStringLiteral("caption"));
    m_caption->setText(QStringLiteral("Start a timer now."));
    m_start = new QPushButton(QStringLiteral("Start timer"), this);
    // The popover keeps the keyboard focus for the list keys.
    m_start->setFocusPolicy(Qt::NoFocus);
    connect(m_start, &QPushButton::clicked, this, [this] { m_context.requestComposer(); });

    column->addWidget(m_symbol, 0, Qt::AlignHCenter);
    column->addWidget(m_headline, 0, Qt::AlignHCenter);
    column->addWidget(m_caption, 0, Qt::AlignHCenter);
    column->addWidget(m_start, 0, Qt::AlignHCenter);
    column->addStretch(1);

    // Called once before connecting, so the first paint already has the current colours rather
    // than waiting for an appearance change.
    applyColours();
    connect(&DesktopAppearance::instance(), &DesktopAppearance::changed, this, &EmptyDayView::applyColours);
}

void EmptyDayView::render()
{
    const QString text
        = emptyDayHeadline(m_context.viewState().selectedDate, m_context.calendar(), m_context.clock().now());
    // Setting an identical text is skipped, so a render with nothing new triggers no relayout.
    if (m_headline->text() != text)
        m_headline->setText(text);
}

QString EmptyDayView::headline() const
{
    return m_headline->text();
}

void EmptyDayView::applyColours()
{
    const QColor secondary = tallyfernSecondaryLabel();
    // The colour is baked into the pixmap, so the pixmap must be rebuilt whenever the appearance
    // changes. It is also drawn at this widget's device pixel ratio so it stays sharp on
    // high-density screens.
    m_symbol->setPixmap(
        SymbolImage::pixmap(QStringLiteral("clock.badge.checkmark"), secondary, symbolSize, devicePixelRatioF()));
    QPalette palette = m_caption->palette();
    palette.setColor(QPalette::WindowText, secondary);
    m_caption->setPalette(palette);
}

} // namespace tallyfern
