#include "Client.h"
#include "JsonCoders.h"
#include "Project.h"
#include "TaskOption.h"

#include <gtest/gtest.h>

#include <functional>

using namespace tallyfern;

namespace {

struct CatalogueCase {
    const char* name;
    QJsonObject complete;
    // Decodes, encodes and decodes again; returns whether both decodings agree.
    std::function<bool(const QJsonObject&)> roundTrips;
};

template <class T> bool roundTrips(const QJsonObject& object)
{
    const T value = JsonDecoder::timeTracker().decodeValue<T>(object);
    return JsonDecoder::timeTracker().decode<T>(JsonEncoder::timeTracker().encode(value)) == value;
}

const std::vector<CatalogueCase>& catalogueCases()
{
    static const std::vector<CatalogueCase> cases {
        { "Client", QJsonObject { { "id", "c1" }, { "name", "Acme" }, { "isArchived", false } }, roundTrips<Client> },
        { "Project",
            QJsonObject { { "id", "p1" }, { "clientID", "c1" }, { "clientName", "Acme" }, { "name", "Website" },
                { "isFavorite", true }, { "isArchived", false } },
            roundTrips<Project> },
        { "TaskOption",
            QJsonObject { { "id", "t1" }, { "projectID", "p1" }, { "name", "Design" }, { "isFavorite", false },
                { "isArchived", true } },
            roundTrips<TaskOption> },
    };
    return cases;
}

} // namespace

TEST(CatalogueRecord, ReadsItsOwnKeysAndWritesThemBack)
{
    const auto project = JsonDecoder::timeTracker().decodeValue<Project>(catalogueCases()[1].complete);
    EXPECT_EQ(project, (Project { "p1", "c1", "Acme", "Website", true, false }));
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(project).toObject(), catalogueCases()[1].complete);

    for (const auto& testCase : catalogueCases()) {
        SCOPED_TRACE(testCase.name);
        QJsonObject withExtra = testCase.complete;
        withExtra.insert("unknown", 1);
        EXPECT_TRUE(testCase.roundTrips(withExtra));
    }
}

TEST(CatalogueRecord, EveryKeyIsRequiredAndTyped)
{
    for (const auto& testCase : catalogueCases()) {
        for (const QString& key : testCase.complete.keys()) {
            SCOPED_TRACE(QStringLiteral("%1.%2").arg(QLatin1String(testCase.name), key).toStdString());
            QJsonObject missing = testCase.complete;
            missing.remove(key);
            EXPECT_THROW(testCase.roundTrips(missing), DecodingError);
            QJsonObject null = testCase.complete;
            null.insert(key, QJsonValue::Null);
            EXPECT_THROW(testCase.roundTrips(null), DecodingError);
            QJsonObject wrongType = testCase.complete;
            wrongType.insert(key, testCase.complete.value(key).isString() ? QJsonValue(1) : QJsonValue("1"));
            EXPECT_THROW(testCase.roundTrips(wrongType), DecodingError);
        }
    }
    // The record's own spelling only: "projectId" is the assignment's key, not the task's.
    QJsonObject task = catalogueCases()[2].complete;
    task.insert("projectId", task.take("projectID"));
    EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<TaskOption>(task), DecodingError);
}
