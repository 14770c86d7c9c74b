/*
 * Tests the JSON form of StopAction, a body holding only an entry id. Every coder writes the same
 * bytes, and decoding accepts only an object with a text entryID. Equality and hashing both follow
 * that id.
 */
#include "StopAction.h"

#include "DecodingError.h"
#include "JsonCoders.h"
#include "OrganizationTimeSettings.h"

#include <QSet>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

TEST(StopActionTest, WritesExactlyTheEntryIdWhateverTheCoderCarries)
{
    const StopAction action { QStringLiteral("entry-\"7\"/\u00e9") };
    // The quotes come out escaped, the slash stays as it is and é is written as its two UTF-8
    // bytes.
    const QByteArray expected = QByteArrayLiteral("{\"entryID\":\"entry-\\\"7\\\"/\xc3\xa9\"}");
    EXPECT_EQ(JsonEncoder::timeTracker().encode(action), expected);
    // A coder carrying organization time settings doesn't change the body.
    EXPECT_EQ(
        JsonEncoder::timeTracker(OrganizationTimeSettings(QStringLiteral("Asia/Tokyo"), 1)).encode(action), expected);
    EXPECT_EQ(JsonDecoder::timeTracker().decode<StopAction>(expected), action);
    // An empty id still decodes, to the default StopAction.
    EXPECT_EQ(JsonDecoder::timeTracker().decode<StopAction>(R"({"entryID":""})"), StopAction {});
}

TEST(StopActionTest, ABodyWithoutATextEntryIdFailsToDecode)
{
    // A missing or differently spelled key, null, a non-string value, a non-object body and
    // malformed JSON each throw DecodingError.
    for (const char* body :
        { "{}", R"({"entryId":"e-1"})", R"({"entryID":null})", R"({"entryID":7})", R"({"entryID":true})",
            R"({"entryID":["e-1"]})", R"({"entryID":{"id":"e-1"}})", R"(["e-1"])", R"("e-1")", "{" }) {
        SCOPED_TRACE(body);
        EXPECT_THROW(JsonDecoder::timeTracker().decode<StopAction>(body), DecodingError);
    }
}

TEST(StopActionTest, EqualAndHashedByTheEntryId)
{
    const StopAction a { QStringLiteral("e-1") };
    const StopAction same { QStringLiteral("e-1") };
    const StopAction other { QStringLiteral("e-2") };
    EXPECT_EQ(a, same);
    EXPECT_NE(a, other);
    EXPECT_EQ(qHash(a), qHash(same));
    // a and same collapse into one set element, leaving two.
    EXPECT_EQ(QSet<StopAction>({ a, same, other }).size(), 2);
}

} // namespace
