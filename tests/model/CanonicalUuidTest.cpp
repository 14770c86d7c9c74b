#include "CanonicalUuid.h"
#include "JsonCoders.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(CanonicalUuid, AcceptsOnlyTheHyphenatedHexadecimalForm)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("0f8e1c2a-1111-4222-8333-944455556666"));
    const struct {
        QString text;
        bool accepted;
    } cases[] {
        { QStringLiteral("0f8e1c2a-1111-4222-8333-944455556666"), true },
        { QStringLiteral("0F8E1C2A-1111-4222-8333-944455556666"), true },
        { QStringLiteral("0f8E1c2A-1111-4222-8333-944455556666"), true },
        { QStringLiteral("{0f8e1c2a-1111-4222-8333-944455556666}"), false },
        { QStringLiteral(" 0f8e1c2a-1111-4222-8333-94445555666"), false },
        { QStringLiteral("0f8e1c2a-1111-4222-8333-944455556666\n"), false },
        { QStringLiteral("0f8e1c2a-1111-4222-8333-94445555666"), false },
        { QStringLiteral("0f8e1c2a11111-4222-8333-944455556666"), false },
        { QStringLiteral("0f8e1c2a-1111-4222-8333-94445555666g"), false },
        { QStringLiteral("0f8e1c2a-1111-4222-8333-94445555666\uFF16"), false },
        { QString(), false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(isCanonicalUuidText(c.text), c.accepted);
        EXPECT_EQ(uuidFromCanonicalText(c.text), c.accepted ? std::optional(uuid) : std::nullopt);
    }
    EXPECT_EQ(canonicalUuidText(uuid), QStringLiteral("0F8E1C2A-1111-4222-8333-944455556666"));
}

TEST(CanonicalUuid, TravelsAsItsCanonicalText)
{
    const QUuid uuid = QUuid::fromString(QStringLiteral("0f8e1c2a-1111-4222-8333-944455556666"));
    EXPECT_EQ(JsonEncoder::timeTracker().encodeValue(uuid),
        QJsonValue(QStringLiteral("0F8E1C2A-1111-4222-8333-944455556666")));
    EXPECT_EQ(
        JsonDecoder::timeTracker().decodeValue<QUuid>(QStringLiteral("0f8e1c2a-1111-4222-8333-944455556666")), uuid);
    EXPECT_THROW(
        JsonDecoder::timeTracker().decodeValue<QUuid>(QStringLiteral("{0f8e1c2a-1111-4222-8333-944455556666}")),
        DecodingError);
    EXPECT_THROW(JsonDecoder::timeTracker().decodeValue<QUuid>(42), DecodingError);
}
