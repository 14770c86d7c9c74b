#include "SymbolButton.h"

#include <QToolButton>
#include <QWidget>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

int opaquePixels(const QImage& image)
{
    int count = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            count += qAlpha(image.pixel(x, y)) > 200;
    return count;
}

TEST(SymbolButton, IsTheSymbolAloneAndLeavesTheFocusWhereItIs)
{
    QWidget parent;
    QToolButton* button = SymbolButton::make({ .symbolSize = 14,
                                                 .hitArea = QSize(32, 44),
                                                 .accessibleName = QStringLiteral("Next day"),
                                                 .toolTip = QStringLiteral("Next day (Right Arrow)") },
        &parent);
    EXPECT_EQ(button->parentWidget(), &parent);
    EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(button->autoRaise());
    EXPECT_EQ(button->size(), QSize(32, 44));
    EXPECT_EQ(button->minimumSize(), button->maximumSize());
    EXPECT_EQ(button->iconSize(), QSize(14, 14));
    EXPECT_EQ(button->accessibleName(), QStringLiteral("Next day"));
    EXPECT_EQ(button->toolTip(), QStringLiteral("Next day (Right Arrow)"));
    EXPECT_EQ(button->cursor().shape(), Qt::PointingHandCursor);

    // Without a hit area the style sizes it; without a name or tooltip it has none.
    QToolButton* bare = SymbolButton::make({ .symbolSize = 20 }, &parent);
    EXPECT_NE(bare->minimumSize(), bare->maximumSize());
    EXPECT_TRUE(bare->accessibleName().isEmpty());
    EXPECT_TRUE(bare->toolTip().isEmpty());
}

TEST(SymbolButton, AFadingIconIsFainterWhileDisabled)
{
    const QIcon icon = SymbolButton::fadingIcon(QStringLiteral("play.circle"), Qt::black, 20, 0.45, 1.0);
    const QImage normal = icon.pixmap(QSize(20, 20), 1.0, QIcon::Normal).toImage();
    const QImage disabled = icon.pixmap(QSize(20, 20), 1.0, QIcon::Disabled).toImage();
    ASSERT_GT(opaquePixels(normal), 0);
    EXPECT_EQ(opaquePixels(disabled), 0);
}

} // namespace
