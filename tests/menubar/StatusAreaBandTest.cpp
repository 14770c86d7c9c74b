#include "StatusAreaBand.h"

#include "ElidedTextLabel.h"
#include "ProcessEvents.h"
#include "StatusTestSupport.h"
#include "TestMenuBarViewContext.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// The band at the popover's width, at the top of a column, over a fake model.
class StatusAreaBandTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        context = std::make_unique<TestMenuBarViewContext>(model, clock);
        auto* column = new QVBoxLayout(&host);
        column->setContentsMargins(0, 0, 0, 0);
        band = new StatusAreaBand(*context, &host);
        column->addWidget(band);
        column->addStretch(1);
        context->onRender = [this] { band->render(); };
        host.setFixedSize(432, 400);
        host.show();
    }

    void showError(std::optional<QString> text)
    {
        TrackerState state = model.state();
        state.lastError = std::move(text);
        model.setState(state);
        context->render();
        // The band's layout asks the column's in turn, each on a posted request.
        for (int round = 0; round < 3; ++round)
            QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
    }

    FakeClock clock;
    FakeTrackerModel model;
    std::unique_ptr<TestMenuBarViewContext> context;
    QWidget host;
    StatusAreaBand* band = nullptr;
};

TEST_F(StatusAreaBandTest, ShowsTheModelsTextUntilItIsClosedOrCleared)
{
    context->render();
    EXPECT_FALSE(band->showsBanner());

    showError(QStringLiteral("The server could not be reached."));
    ASSERT_TRUE(band->showsBanner());
    EXPECT_EQ(band->text(), QStringLiteral("The server could not be reached."));
    // A new text takes the old one's place.
    showError(QStringLiteral("Saved."));
    EXPECT_TRUE(band->showsBanner());
    EXPECT_EQ(band->text(), QStringLiteral("Saved."));

    band->closeButton()->click();
    EXPECT_EQ(model.state().lastError, std::nullopt);
    context->render();
    EXPECT_FALSE(band->showsBanner());

    // Present but empty still shows: the symbols alone.
    showError(QString());
    EXPECT_TRUE(band->showsBanner());
    EXPECT_TRUE(band->closeButton()->isVisible());

    // The model clears it by itself.
    showError(std::nullopt);
    EXPECT_FALSE(band->showsBanner());
}

TEST_F(StatusAreaBandTest, ALongTextWrapsOntoEveryLineItNeedsWithTheCloseButtonAtTheTopRight)
{
    showError(QStringLiteral("Short."));
    const int oneLine = band->height();
    const QString longText = QStringLiteral(
        "The time could not be saved because the server answered with an error. It will be tried again when you "
        "refresh; nothing you entered is lost.\nSecond paragraph: https://time.fernbrook.example/a/very/long/"
        "address/without/any/spaces/that/has/to/break/inside/itself/somewhere");
    showError(longText);

    ElidedTextLabel* label = band->textLabel();
    EXPECT_EQ(label->text(), longText);
    EXPECT_FALSE(label->isElided());
    EXPECT_GE(label->displayedLines().size(), 4);
    // Every line fits: the label is as high as its lines need, and the band holds it with its
    // padding; nothing runs past the band's right edge.
    EXPECT_GE(label->height(), label->heightForWidth(label->width()));
    EXPECT_GE(band->height(), label->height() + 2 * StatusAreaBand::padding);
    EXPECT_GT(band->height(), oneLine);
    EXPECT_LE(band->closeButton()->geometry().right(), band->width() - StatusAreaBand::padding);
    EXPECT_LE(label->geometry().right(), band->closeButton()->geometry().left());
    EXPECT_EQ(band->closeButton()->y(), StatusAreaBand::padding);
    EXPECT_EQ(label->y(), StatusAreaBand::padding);
}

} // namespace
