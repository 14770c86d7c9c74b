#include "DesktopAppearance.h"
#include "FixedAppearance.h"
#include "SymbolImage.h"
#include "TallyfernColors.h"
#include "TallyfernInputStyle.h"
#include "TallyfernPromptSurface.h"
#include "TallyfernTypography.h"
#include "VioletIconButton.h"
#include "WorkItemLink.h"

#include <QApplication>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// A band in the header gradient, laid edge to edge across the top of a card.
class GradientBand : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), tallyfernHeaderGradient(rect()));
    }
};

QLabel* text(const QString& content, const QFont& font, QWidget* parent)
{
    auto* label = new QLabel(content, parent);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

// The kit on one window: the icon button in each state, every symbol, and a card with a band
// that fills it edge to edge, texts, a field and a work-item link.
std::unique_ptr<QWidget> kitWindow()
{
    auto window = std::make_unique<QWidget>();
    window->setAutoFillBackground(true);
    DesktopAppearance::follow(window.get());
    auto* layout = new QVBoxLayout(window.get());
    layout->setContentsMargins(24, 24, 24, 40);
    layout->setSpacing(16);

    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(14);
    const char* const states[] = { "idle", "hovered", "pressed", "disabled" };
    for (const char* state : states) {
        auto* button = new VioletIconButton(QStringLiteral("plus"), window.get());
        button->setObjectName(QLatin1String(state));
        buttons->addWidget(button);
    }
    buttons->addSpacing(12);
    // Every symbol the kit carries, as its resources list them, so that a new one shows here too.
    const QStringList symbols = QDir(QStringLiteral(":/symbols")).entryList({ QStringLiteral("*.svg") }, QDir::Files);
    EXPECT_FALSE(symbols.isEmpty());
    for (const QString& file : symbols) {
        const QString name = file.chopped(4);
        auto* symbol = new QLabel(window.get());
        symbol->setPixmap(SymbolImage::pixmap(name, tallyfernLabel(), 16, window->devicePixelRatioF()));
        buttons->addWidget(symbol);
    }
    buttons->addStretch();
    layout->addLayout(buttons);

    auto* card = new TallyfernPromptSurface(window.get());
    card->setFixedWidth(340);
    auto* cardLayout = new QVBoxLayout(card);
    cardLayout->setContentsMargins(0, 0, 0, 18);
    cardLayout->setSpacing(10);
    auto* band = new GradientBand(card);
    band->setFixedHeight(28);
    cardLayout->addWidget(band);
    auto* body = new QVBoxLayout;
    body->setContentsMargins(18, 0, 18, 0);
    body->setSpacing(8);
    body->addWidget(text(QStringLiteral("Start today?"), TallyfernTypography::dateHeader(), card));
    body->addWidget(text(QStringLiteral("Design review · 1:05:09"), TallyfernTypography::entryDuration(), card));
    body->addWidget(
        text(QStringLiteral("Client & Co — notes <b>as typed</b>"), TallyfernTypography::entryNote(), card));
    body->addWidget(new WorkItemLink(
        WorkItem { WorkItem::Provider::jira, QStringLiteral("R&D-7"),
            QUrl(QStringLiteral("https://tracker.example/R-7")), QStringLiteral("Fix <login> & more") },
        [](const QUrl&) {}, card));
    auto* field = new QLineEdit(card);
    field->setPlaceholderText(QStringLiteral("What are you working on? (optional)"));
    applyTallyfernInputStyle(field);
    body->addWidget(field);
    cardLayout->addLayout(body);
    layout->addWidget(card);
    return window;
}

void press(QWidget* button)
{
    const QPointF centre = QRectF(button->rect()).center();
    QMouseEvent event(
        QEvent::MouseButtonPress, centre, button->mapToGlobal(centre), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(button, &event);
}

} // namespace

// Screenshots for people to look at, under screenshots/ in the build folder.
TEST(StylingKitScreenshot, LightAndDark)
{
    const QDir folder(QStringLiteral(TALLYFERN_BUILD_DIR "/screenshots"));
    ASSERT_TRUE(folder.mkpath(QStringLiteral(".")));
    FixedAppearance appearance(Appearance::light);
    QImage shots[2];
    for (const Appearance shown : { Appearance::light, Appearance::dark }) {
        appearance.set(shown);
        const std::unique_ptr<QWidget> window = kitWindow();
        // States set while hidden take effect at once, without their animation.
        window->findChild<VioletIconButton*>(QStringLiteral("hovered"))->setHovered(true);
        auto* pressed = window->findChild<VioletIconButton*>(QStringLiteral("pressed"));
        pressed->setHovered(true);
        press(pressed);
        window->findChild<VioletIconButton*>(QStringLiteral("disabled"))->setEnabled(false);
        window->show();
        const QImage shot = window->grab().toImage();
        const QString name
            = shown == Appearance::dark ? QStringLiteral("kit-dark.png") : QStringLiteral("kit-light.png");
        EXPECT_TRUE(shot.save(folder.filePath(name))) << name.toStdString();
        shots[shown == Appearance::dark ? 1 : 0] = shot;
    }
    EXPECT_EQ(QColor(shots[0].pixel(2, 2)).rgb(), tallyfernCanvasColors().light.rgb());
    EXPECT_EQ(QColor(shots[1].pixel(2, 2)).rgb(), tallyfernCanvasColors().dark.rgb());
}
