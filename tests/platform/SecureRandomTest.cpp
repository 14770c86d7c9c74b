#include "SecureRandom.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(SystemSecureRandom, GivesTheBytesAskedForFreshEachTime)
{
    SystemSecureRandom random;
    const auto first = random.bytes(32);
    const auto second = random.bytes(32);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->size(), 32);
    EXPECT_EQ(second->size(), 32);
    EXPECT_NE(*first, *second);
    EXPECT_EQ(random.bytes(100'000)->size(), 100'000);
}

TEST(SystemSecureRandom, NoCountGivesNoBytes)
{
    SystemSecureRandom random;
    EXPECT_EQ(random.bytes(0), QByteArray());
    EXPECT_EQ(random.bytes(-1), QByteArray());
}
