#include "SealedBox.h"
#include "SecureRandom.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

QByteArray hex(const char* digits)
{
    return QByteArray::fromHex(digits);
}

// Gives the same bytes every time, or fails when told to.
class FixedRandom final : public SecureRandom {
public:
    std::optional<QByteArray> next;
    std::optional<QByteArray> bytes(qsizetype) override { return next; }
};

const QByteArray key = QByteArray(32, '\x2a');
const QByteArray owner = QByteArrayLiteral("https://app.tallyfern.example|owner-1");

} // namespace

// Published AES-256-GCM test vectors (test cases 13, 14 and 16 of the GCM design document, 96-bit IV): the combined
// form is nonce, ciphertext and tag, and opening it gives the plain text back.
TEST(SealedBox, MatchesThePublishedAes256GcmTestVectors)
{
    const struct {
        const char* name;
        QByteArray key;
        QByteArray nonce;
        QByteArray plain;
        QByteArray associatedData;
        QByteArray cipherText;
        QByteArray tag;
    } vectors[] = {
        { "test case 13: nothing to seal",
            hex("00000000000000000000000000000000"
                "00000000000000000000000000000000"),
            hex("000000000000000000000000"), {}, {}, {}, hex("530f8afbc74536b9a963b4f1c4cb738b") },
        { "test case 14: one zero block",
            hex("00000000000000000000000000000000"
                "00000000000000000000000000000000"),
            hex("000000000000000000000000"), hex("00000000000000000000000000000000"), {},
            hex("cea7403d4d606b6e074ec5d3baf39d18"), hex("d0d1c8a799996bf0265b98b5d48ab919") },
        { "test case 16: partial block with associated data",
            hex("feffe9928665731c6d6a8f9467308308feffe9928665731c6d6a8f9467308308"), hex("cafebabefacedbaddecaf888"),
            hex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b39"),
            hex("feedfacedeadbeeffeedfacedeadbeefabaddad2"),
            hex("522dc1f099567d07f47f37a32a84427d643a8cdcbfe5c0c97598a2bd2555d1aa"
                "8cb08e48590dbb3da7b08b1056828838c5f61e6393ba7a0abcc9f662"),
            hex("76fc6ece0f4e1768cddf8853bb2d551b") },
    };
    for (const auto& vector : vectors) {
        SCOPED_TRACE(vector.name);
        const std::optional<QByteArray> box
            = SealedBox::seal(vector.plain, vector.key, vector.associatedData, vector.nonce);
        ASSERT_TRUE(box.has_value());
        EXPECT_EQ(box->toHex(), (vector.nonce + vector.cipherText + vector.tag).toHex());
        EXPECT_EQ(SealedBox::open(*box, vector.key, vector.associatedData), vector.plain);

        FixedRandom random;
        random.next = vector.nonce;
        EXPECT_EQ(SealedBox::seal(vector.plain, vector.key, vector.associatedData, random), box);
    }
}

TEST(SealedBox, AnyChangeOfBoxKeyOrAssociatedDataFailsToOpen)
{
    SystemSecureRandom random;
    const QByteArray plain = QByteArrayLiteral(R"({"snapshot":{},"sent":false})");
    const std::optional<QByteArray> box = SealedBox::seal(plain, key, owner, random);
    ASSERT_TRUE(box.has_value());
    ASSERT_EQ(box->size(), SealedBox::nonceSize + plain.size() + SealedBox::tagSize);
    ASSERT_EQ(SealedBox::open(*box, key, owner), plain);

    QByteArray otherKey = key;
    otherKey[31] = '\x2b';
    const struct {
        const char* name;
        QByteArray box;
        QByteArray key;
        QByteArray associatedData;
    } failures[] = {
        { "nonce changed", QByteArray(*box).replace(0, 1, QByteArray(1, char((*box)[0] ^ 1))), key, owner },
        { "cipher text changed", QByteArray(*box).replace(20, 1, QByteArray(1, char((*box)[20] ^ 0x80))), key, owner },
        { "tag changed", QByteArray(*box).replace(box->size() - 1, 1, QByteArray(1, char(box->back() ^ 1))), key,
            owner },
        { "cut short by one byte", box->chopped(1), key, owner },
        { "one byte appended", *box + '\0', key, owner },
        { "shorter than nonce and tag", box->first(SealedBox::overhead - 1), key, owner },
        { "empty", {}, key, owner },
        { "another key", *box, otherKey, owner },
        { "another owner", *box, key, owner + '2' },
        { "no associated data", *box, key, {} },
        { "a 31-byte key", *box, key.first(31), owner },
    };
    for (const auto& failure : failures) {
        SCOPED_TRACE(failure.name);
        EXPECT_EQ(SealedBox::open(failure.box, failure.key, failure.associatedData), std::nullopt);
    }
}

TEST(SealedBox, EverySealDrawsAFreshNonce)
{
    SystemSecureRandom random;
    const std::optional<QByteArray> first = SealedBox::seal("same", key, owner, random);
    const std::optional<QByteArray> second = SealedBox::seal("same", key, owner, random);
    ASSERT_TRUE(first && second);
    EXPECT_NE(first->first(SealedBox::nonceSize), second->first(SealedBox::nonceSize));
    EXPECT_EQ(SealedBox::open(*first, key, owner), QByteArray("same"));
    EXPECT_EQ(SealedBox::open(*second, key, owner), QByteArray("same"));
}

TEST(SealedBox, RefusesToSealWithoutAUsableKeyOrNonce)
{
    FixedRandom failing;
    FixedRandom shortNonce;
    shortNonce.next = QByteArray(11, '\0');
    EXPECT_EQ(SealedBox::seal("x", key, owner, failing), std::nullopt);
    EXPECT_EQ(SealedBox::seal("x", key, owner, shortNonce), std::nullopt);
    EXPECT_EQ(SealedBox::seal("x", key.first(16), owner, QByteArray(12, '\0')), std::nullopt);
    EXPECT_EQ(SealedBox::seal("x", key + 'k', owner, QByteArray(12, '\0')), std::nullopt);
}
