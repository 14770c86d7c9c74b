#include "Assignment.h"
#include "JsonCoders.h"
#include "ModelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace tallyfern;

namespace {

Assignment decode(const char* json)
{
    return JsonDecoder::timeTracker().decode<Assignment>(QByteArray(json));
}

Assignment named(
    const char* project, const char* task, bool favorite = false, std::optional<Instant> lastUsedAt = std::nullopt)
{
    return Assignment { .id = QStringLiteral("%1:%2").arg(QLatin1String(project), QLatin1String(task)),
        .projectName = QString::fromUtf8(project),
        .taskName = QString::fromUtf8(task),
        .isFavorite = favorite,
        .lastUsedAt = lastUsedAt };
}

// Restores the default locale when a test changes it.
struct DefaultLocale {
    QLocale saved;
    ~DefaultLocale() { QLocale::setDefault(saved); }
};

} // namespace

TEST(Assignment, ReadsTheServersShapes)
{
    struct Case {
        const char* json;
        Assignment expected;
    };
    const Case cases[] {
        { R"({"projectId": "p1", "taskId": "t1"})",
            { "p1:t1", "p1", "Project", "Client", "t1", "General work", false, std::nullopt } },
        { R"({"projectId": "p1"})", { "p1:", "p1", "Project", "Client", "", "General work", false, std::nullopt } },
        { R"({"id": "a1", "project": {"id": "p9", "name": "Alpha"}, "task": {"id": "t9", "name": "Design"},
             "client": {"id": "c9", "name": "Acme"}})",
            { "a1", "p9", "Alpha", "Acme", "t9", "Design", false, std::nullopt } },
        // Flat keys win over the nested objects; texts are kept as they arrive.
        { R"({"id": "a1", "projectName": "", "project": {"id": "p9", "name": "Alpha"}, "taskName": " Build "})",
            { "a1", "p9", "", "Client", "", " Build ", false, std::nullopt } },
        { R"({"id": "a1", "projectId": "p1", "task": {"id": "t9", "name": "Design"}})",
            { "a1", "p1", "Project", "Client", "t9", "Design", false, std::nullopt } },
        // The nested task's id is not part of a built id.
        { R"({"projectId": "p1", "task": {"id": "t9", "name": "Design"}})",
            { "p1:", "p1", "Project", "Client", "t9", "Design", false, std::nullopt } },
        { R"({"id": "a1", "isFavorite": null, "favorite": true})",
            { "a1", "", "Project", "Client", "", "General work", true, std::nullopt } },
        // The first available key decides, also when it holds false; the other is not read then.
        { R"({"id": "a1", "isFavorite": false, "favorite": true})",
            { "a1", "", "Project", "Client", "", "General work", false, std::nullopt } },
        { R"({"id": "a1", "isFavorite": true, "favorite": "yes", "lastUsedAt": "2024-03-05T09:30:00Z", "lastUsed": 5})",
            { "a1", "", "Project", "Client", "", "General work", true, instantAt("2024-03-05T09:30:00Z") } },
        { R"({"id": "a1", "lastUsedAt": null, "lastUsed": "2024-03-05"})",
            { "a1", "", "Project", "Client", "", "General work", false, instantAt("2024-03-04T16:00:00Z") } },
        { R"({"id": "a1", "project_id": "p1", "task_name": "x", "unknown": [1]})",
            { "a1", "", "Project", "Client", "", "General work", false, std::nullopt } },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.json);
        EXPECT_EQ(decode(testCase.json), testCase.expected);
    }
}

TEST(Assignment, RefusesBrokenRecords)
{
    const char* cases[] {
        R"({"project": {"id": "p9", "name": "Alpha"}})",
        R"({"project_id": "p1"})",
        R"({"id": "a1", "client": {"id": "c1"}})",
        R"({"id": "a1", "task": {"name": "Design"}})",
        R"({"id": "a1", "project": "p1"})",
        R"({"id": 7})",
        R"({"id": "a1", "projectName": 5, "project": {"id": "p9", "name": "Alpha"}})",
        R"({"id": "a1", "isFavorite": "true"})",
        R"({"id": "a1", "isFavorite": 1})",
        R"({"id": "a1", "lastUsedAt": "yesterday", "lastUsed": "2024-03-05"})",
        R"({"id": "a1", "taskId": null, "projectId": false})",
        R"(["a1"])",
    };
    for (const char* json : cases) {
        SCOPED_TRACE(json);
        EXPECT_THROW(decode(json), DecodingError);
    }
}

TEST(Assignment, WritesTheCanonicalFormThatReadsBack)
{
    const Assignment used { "a1", "p1", "Alpha", "Acme", "", "", false, instantAt("2024-03-05T09:30:00.123Z") };
    const QJsonObject written = JsonEncoder::timeTracker().encodeValue(used).toObject();
    EXPECT_EQ(written,
        (QJsonObject { { "id", "a1" }, { "projectId", "p1" }, { "projectName", "Alpha" }, { "clientName", "Acme" },
            { "taskId", "" }, { "taskName", "" }, { "isFavorite", false },
            { "lastUsedAt", "2024-03-05T09:30:00.123Z" } }));
    EXPECT_EQ(JsonDecoder::timeTracker().decodeValue<Assignment>(written), used);

    Assignment neverUsed = used;
    neverUsed.lastUsedAt.reset();
    EXPECT_FALSE(JsonEncoder::timeTracker().encodeValue(neverUsed).toObject().contains("lastUsedAt"));
    // The sealed stores write instants as numbers; the record reads back all the same.
    Assignment stored = used;
    stored.lastUsedAt = instantAt("2024-03-05T09:30:00Z");
    EXPECT_EQ(JsonDecoder::platformDefault().decode<Assignment>(JsonEncoder::platformDefault().encode(stored)), stored);
}

TEST(Assignment, NamesForListsAndSearch)
{
    const Assignment assignment { "a1", "p1", "Ärger Project", "ACME Corp", "t1", "Design", false, std::nullopt };
    EXPECT_EQ(assignment.displayName(), QStringLiteral("Ärger Project \u00B7 Design"));
    EXPECT_EQ(assignment.searchText(), QStringLiteral("acme corp ärger project design"));
}

TEST(Assignment, SortsFavouritesThenRecentThenByName)
{
    const Instant now = instantAt("2024-03-05T09:30:00Z");
    struct Case {
        const char* label;
        Assignment first;
        Assignment second;
        bool firstBefore;
        bool secondBefore;
    };
    const Case cases[] {
        { "favourite never used before a non-favourite used a minute ago", named("Zeta", "z", true),
            named("Alpha", "a", false, now.addSeconds(qint64(-60))), true, false },
        { "used yesterday before never used", named("Zeta", "z", false, now.addSeconds(qint64(-86400))),
            named("Alpha", "a"), true, false },
        { "recently used first", named("Zeta", "z", true, now), named("Alpha", "a", true, now.addSeconds(qint64(-1))),
            true, false },
        { "equal use: by display name", named("beta", "x", false, now), named("Alpha", "y", false, now), false, true },
        { "never used: case-insensitive by display name", named("beta", "x"), named("Alpha", "y"), false, true },
        { "names equal but for case", named("alpha", "x"), named("Alpha", "X"), false, false },
    };
    for (const Case& testCase : cases) {
        SCOPED_TRACE(testCase.label);
        EXPECT_EQ(Assignment::sort(testCase.first, testCase.second), testCase.firstBefore);
        EXPECT_EQ(Assignment::sort(testCase.second, testCase.first), testCase.secondBefore);
    }

    std::vector<Assignment> list { named("beta", "x"), named("Gamma", "g", false, now), named("Alpha", "y"),
        named("Delta", "d", true) };
    std::sort(list.begin(), list.end(), Assignment::sort);
    QStringList order;
    for (const Assignment& assignment : list)
        order << assignment.projectName;
    EXPECT_EQ(order, (QStringList { "Delta", "Gamma", "Alpha", "beta" }));
}

TEST(Assignment, NameOrderFollowsTheUsersLocale)
{
    const DefaultLocale restore { QLocale() };
    const Assignment umlaut = named("Äpfel", "x");
    const Assignment zebra = named("Zebra", "x");
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_TRUE(Assignment::sort(umlaut, zebra));
    QLocale::setDefault(QLocale(QLocale::Swedish, QLocale::Sweden));
    EXPECT_TRUE(Assignment::sort(zebra, umlaut));
}

TEST(Assignment, NameOrderUnderTheCLocaleIsAlphabetical)
{
    // What a system without a language setting runs under; code-point order would put the
    // capitalised and accented names apart from the rest.
    const DefaultLocale restore { QLocale() };
    QLocale::setDefault(QLocale::c());
    std::vector<Assignment> list { named("zebra", "x"), named("Ångström", "x"), named("Banana", "x"),
        named("apple", "x"), named("Apple", "X") };
    std::stable_sort(list.begin(), list.end(), Assignment::sort);
    QStringList order;
    for (const Assignment& assignment : list)
        order << assignment.projectName;
    EXPECT_EQ(order.join(u' ').toStdString(), "Ångström apple Apple Banana zebra");
}
