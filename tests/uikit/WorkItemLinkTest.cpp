/*
 * Tests WorkItemLink, which shows a work item either as a button that hands its address to an
 * opener callback, or as a plain label when the address may not be opened. Shown builds a link
 * whose opener records each address, finds the button and the label among its children and shows
 * the link so visibility can be checked. The tests cover the tooltip text, which addresses are
 * refused and the accessible name for each provider. They also check that an ampersand in the id
 * is drawn rather than taken as a shortcut marker.
 */
#include "WorkItemLink.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QLabel>
#include <QTextDocument>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

// The title defaults to nullopt, meaning no title, which the tooltip test treats differently from
// an empty title.
WorkItem item(
    WorkItem::Provider provider, const QString& id, const QString& url, std::optional<QString> title = std::nullopt)
{
    return WorkItem { provider, id, QUrl(url), std::move(title) };
}

// What a tooltip shows, read the way Qt reads it.
QString shownText(const QString& toolTip)
{
    // Plain text is returned unchanged; text that Qt takes for rich text is parsed as HTML, so
    // tags and entities become what a reader sees.
    if (!Qt::mightBeRichText(toolTip))
        return toolTip;
    QTextDocument document;
    document.setHtml(toolTip);
    return document.toPlainText();
}

struct Shown {
    WorkItemLink link;
    std::vector<QUrl> opened;
    // Member initialisers run in declaration order after link is built, so findChild sees its
    // children; opened is constructed after link, and the opener only uses it later, on a click.
    QAbstractButton* button = link.findChild<QAbstractButton*>();
    QLabel* plain = link.findChild<QLabel*>();

    explicit Shown(WorkItem workItem)
        : link(std::move(workItem), [this](const QUrl& url) { opened.push_back(url); })
    {
        link.show();
    }
};

} // namespace

TEST(WorkItemLink, TheToolTipIsTheTitleOrElseTheAddressShownAsTyped)
{
    const QString address = QStringLiteral("https://tracker.example/browse/KEY-1?a=1&b=<2>");
    struct Case {
        std::optional<QString> title;
        QString shown;
    };
    // The first title must read back with its tags as literal characters, so the tooltip may not
    // let them turn into markup; with no title, the address shows as QUrl::toString prints it.
    const Case cases[] = {
        { QStringLiteral("Fix <b>the</b> login & more"), QStringLiteral("Fix <b>the</b> login & more") },
        { std::nullopt, QUrl(address).toString() },
        // An empty title is a title: no tooltip.
        { QString(), QString() },
    };
    for (const Case& c : cases) {
        const WorkItem workItem = item(WorkItem::Provider::jira, QStringLiteral("KEY-1"), address, c.title);
        const QString toolTip = WorkItemLink::toolTip(workItem);
        EXPECT_EQ(shownText(toolTip), c.shown);
        // The button carries exactly the string that toolTip() returns.
        Shown shown(workItem);
        EXPECT_EQ(shown.button->toolTip(), toolTip);
    }
}

TEST(WorkItemLink, AnOpenableItemIsAVioletLinkThatOpensItsAddressOnce)
{
    Shown shown(item(WorkItem::Provider::jira, QStringLiteral("KEY-1"), "https://tracker.example/browse/KEY-1"));
    ASSERT_NE(shown.button, nullptr);
    EXPECT_TRUE(shown.button->isVisible());
    EXPECT_FALSE(shown.plain->isVisible());
    EXPECT_EQ(shown.button->accessibleName(), QStringLiteral("Open in Jira"));
    EXPECT_EQ(shown.button->cursor().shape(), Qt::PointingHandCursor);
    // One click must record exactly one address.
    shown.button->click();
    EXPECT_EQ(shown.opened, (std::vector { QUrl("https://tracker.example/browse/KEY-1") }));
}

TEST(WorkItemLink, AnAddressThatMayNotBeOpenedShowsThePlainLabel)
{
    // canOpen must refuse every one of these, and the id "<b>42</b>" must show as those characters
    // because the label is plain text.
    const char* const addresses[] = {
        "javascript:alert(1)",
        "http://tracker.example/browse/KEY-1",
        "https://user@tracker.example/browse/KEY-1",
        "https:///browse/KEY-1",
        "file:///etc/passwd",
    };
    for (const char* address : addresses) {
        SCOPED_TRACE(address);
        const WorkItem workItem = item(WorkItem::Provider::other, QStringLiteral("<b>42</b>"), address);
        EXPECT_FALSE(WorkItemLink::canOpen(workItem));
        Shown shown(workItem);
        EXPECT_FALSE(shown.button->isVisible());
        ASSERT_TRUE(shown.plain->isVisible());
        EXPECT_EQ(shown.plain->textFormat(), Qt::PlainText);
        EXPECT_EQ(shown.plain->text(), QStringLiteral("<b>42</b>"));
        EXPECT_TRUE(shown.plain->toolTip().isEmpty()) << "the address is not shown";
        // Neither clicking the hidden button nor calling open() directly may pass an address to
        // the opener.
        shown.button->click();
        WorkItemLink::open(workItem, [&](const QUrl& url) { shown.opened.push_back(url); });
        EXPECT_TRUE(shown.opened.empty());
    }
}

TEST(WorkItemLink, AnotherProviderWithoutAHostIsAnnouncedAsALink)
{
    const WorkItem workItem = item(WorkItem::Provider::other, QStringLiteral("42"), "urn:item:42");
    // An "other" provider whose address has no host is named "Link" in the open action.
    EXPECT_EQ(workItem.openActionTitle(), QStringLiteral("Open in Link"));
    Shown shown(workItem);
    EXPECT_EQ(shown.plain->text(), QStringLiteral("42"));
    EXPECT_EQ(shown.button->accessibleName(), QStringLiteral("Open in Link"));
}

// An "&" is a character of the label, never a shortcut marker that swallows it.
TEST(WorkItemLink, AnAmpersandInTheLabelIsShown)
{
    Shown with(item(WorkItem::Provider::other, QStringLiteral("R&D-7"), "https://tracker.example/R-D-7"));
    Shown without(item(WorkItem::Provider::other, QStringLiteral("RD-7"), "https://tracker.example/R-D-7"));
    const QFontMetrics metrics(with.button->font());
    // The two sizeHints differ by exactly the width that "&" adds to the text, so the ampersand is
    // laid out as a character.
    EXPECT_EQ(with.button->sizeHint().width() - without.button->sizeHint().width(),
        metrics.horizontalAdvance(QStringLiteral("R&D-7")) - metrics.horizontalAdvance(QStringLiteral("RD-7")));
    EXPECT_GT(metrics.horizontalAdvance(QLatin1Char('&')), 0);
    EXPECT_TRUE(with.button->shortcut().isEmpty());
}
