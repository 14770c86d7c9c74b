#include "WorkItemLink.h"

#include <QAbstractButton>
#include <QImage>

#include <gtest/gtest.h>

using namespace tallyfern;

// With the display's font rendering, a text laid out at exactly its measured width can come back
// elided; the link at its size hint must show its whole label, as it does with room to spare.
TEST(WorkItemLinkOnDisplay, ShowsTheWholeLabelAtItsSizeHint)
{
    for (const QString& id : { QStringLiteral("R&D-7"), QStringLiteral("KEY-1234"), QStringLiteral("a") }) {
        WorkItemLink link(WorkItem { WorkItem::Provider::jira, id, QUrl(QStringLiteral("https://tracker.example/x")) },
            [](const QUrl&) {});
        link.show();
        auto* button = link.findChild<QAbstractButton*>();
        ASSERT_NE(button, nullptr);
        const QSize hint = button->sizeHint();
        button->resize(hint.width() + 40, hint.height());
        const QImage roomy = button->grab().toImage().copy(QRect(QPoint(), hint));
        button->resize(hint);
        EXPECT_EQ(button->grab().toImage(), roomy) << id.toStdString();
    }
}
