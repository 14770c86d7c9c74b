#include "Sha256.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(Sha256, KnownDigestsInLowerCaseHex)
{
    EXPECT_EQ(
        Sha256::hex(QByteArray()), QStringLiteral("e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"));
    EXPECT_EQ(Sha256::hex(QByteArrayLiteral("abc")),
        QStringLiteral("ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"));
    EXPECT_EQ(Sha256::digest(QByteArrayLiteral("abc")).toHex(), Sha256::hex(QByteArrayLiteral("abc")).toLatin1());
    EXPECT_EQ(Sha256::digest(QByteArrayLiteral("abc")).size(), 32);
}

TEST(Sha256, TextIsHashedAsItsUtf8Bytes)
{
    const QString text = QStringLiteral("https://time.example|workspace:v1:2:wé:3:u42");
    EXPECT_EQ(Sha256::hexOfUtf8(text), Sha256::hex(text.toUtf8()));
    // Not the UTF-16 or Latin-1 bytes.
    EXPECT_NE(Sha256::hexOfUtf8(QStringLiteral("é")), Sha256::hex(QByteArray("\xe9")));
    EXPECT_EQ(Sha256::hexOfUtf8(QStringLiteral("é")), Sha256::hex(QByteArray("\xc3\xa9")));
}
