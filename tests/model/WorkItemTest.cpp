#include "WorkItem.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(WorkItem, TextsForTheEntryViews)
{
    struct Case {
        WorkItem item;
        const char* providerName;
        const char* label;
    };
    const Case cases[] {
        { { WorkItem::Provider::jira, "ABC-1", QUrl("https://acme.atlassian.example/browse/ABC-1"), std::nullopt },
            "Jira", "Jira ABC-1" },
        { { WorkItem::Provider::clickup, "86a1", QUrl("https://app.clickup.example/t/86a1"), "Fix" }, "ClickUp",
            "ClickUp 86a1" },
        { { WorkItem::Provider::other, "ABC-1", QUrl("https://tracker.example:8443/items/1"), std::nullopt },
            "tracker.example", "ABC-1" },
        { { WorkItem::Provider::other, "ABC-1", QUrl("mailto:team@acme.example"), std::nullopt }, "Link", "ABC-1" },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(testCase.item.providerName(), QString::fromUtf8(testCase.providerName));
        EXPECT_EQ(
            testCase.item.openActionTitle(), QStringLiteral("Open in ") + QString::fromUtf8(testCase.providerName));
        EXPECT_EQ(testCase.item.label(), QString::fromUtf8(testCase.label));
    }
}

TEST(WorkItem, ProviderTextIsExactElseOther)
{
    const std::pair<const char*, WorkItem::Provider> cases[] {
        { "jira", WorkItem::Provider::jira },
        { "clickup", WorkItem::Provider::clickup },
        { "Jira", WorkItem::Provider::other },
        { "CLICKUP", WorkItem::Provider::other },
        { "github", WorkItem::Provider::other },
        { "", WorkItem::Provider::other },
    };
    const auto decoder = JsonDecoder::timeTracker();
    for (const auto& [text, provider] : cases) {
        SCOPED_TRACE(text);
        EXPECT_EQ(decoder.decodeValue<WorkItem::Provider>(QJsonValue(QLatin1String(text))), provider);
    }
    EXPECT_THROW(decoder.decodeValue<WorkItem::Provider>(QJsonValue(1)), DecodingError);
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(WorkItem::Provider::other), QJsonValue("other"));
}

TEST(WorkItem, JsonRoundTripAndFailures)
{
    const auto decoder = JsonDecoder::timeTracker();
    const auto item = decoder.decode<WorkItem>(
        R"({"provider": "jira", "id": "ABC-1", "url": "https://acme.example/browse/ABC-1?x=%20y", "title": null,
            "extra": 1})");
    EXPECT_EQ(item,
        (WorkItem {
            WorkItem::Provider::jira, "ABC-1", QUrl("https://acme.example/browse/ABC-1?x=%20y"), std::nullopt }));
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(item).toObject(),
        (QJsonObject {
            { "provider", "jira" }, { "id", "ABC-1" }, { "url", "https://acme.example/browse/ABC-1?x=%20y" } }));

    WorkItem titled = item;
    titled.title = QStringLiteral("Fix the login");
    EXPECT_EQ(decoder.decode<WorkItem>(JsonEncoder::timeTracker().encode(titled)), titled);

    const char* failures[] {
        R"({"id": "A", "url": "https://acme.example"})",
        R"({"provider": 1, "id": "A", "url": "https://acme.example"})",
        R"({"provider": "jira", "url": "https://acme.example"})",
        R"({"provider": "jira", "id": "A"})",
        R"({"provider": "jira", "id": "A", "url": "not a url"})",
        R"({"provider": "jira", "id": "A", "url": ""})",
        R"({"provider": "jira", "id": "A", "url": "https://acme.example/%zz"})",
        R"({"provider": "jira", "id": "A", "url": "https://acme.example", "title": 5})",
    };
    for (const char* json : failures) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decoder.decode<WorkItem>(json), DecodingError);
    }
}
