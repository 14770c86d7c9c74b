#include "UrlQueryEncoded.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

TEST(UrlQueryEncoded, KeepsOnlyUnreservedAsciiCharacters)
{
    const std::vector<std::pair<QString, QString>> cases = {
        { "-._~", "-._~" },
        { "AZaz09", "AZaz09" },
        { "Design & QA", "Design%20%26%20QA" },
        { "a b", "a%20b" },
        { "é", "%C3%A9" },
        { "+/?#=%", "%2B%2F%3F%23%3D%25" },
        { "😀", "%F0%9F%98%80" },
        { "", "" },
        { QString(QChar(0xD800)), "" },
    };
    for (const auto& [text, encoded] : cases) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(urlQueryEncoded(text), encoded);
    }
}
