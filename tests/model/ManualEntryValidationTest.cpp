#include "ManualEntryValidation.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(ManualEntryValidation, MessageOnlyForTextThatDoesNotRead)
{
    EXPECT_TRUE(ManualEntryValidation::isValid("1:30"));
    EXPECT_EQ(ManualEntryValidation::message("1:30"), std::nullopt);
    for (const QString text : { "", "0:00", "abc" }) {
        SCOPED_TRACE(text.toStdString());
        EXPECT_FALSE(ManualEntryValidation::isValid(text));
        EXPECT_EQ(ManualEntryValidation::message(text), QStringLiteral("Enter a duration such as 1.5, 1:30 or 90m."));
    }
}
