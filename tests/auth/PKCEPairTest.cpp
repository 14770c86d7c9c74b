#include "PKCEPair.h"
#include "FakeUuidSource.h"
#include "SecureRandom.h"

#include <QRegularExpression>
#include <QSet>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

// Hands out fixed bytes, or reports a failure of the generator when it has none.
class ScriptedRandom final : public SecureRandom {
public:
    explicit ScriptedRandom(std::optional<QByteArray> bytes)
        : m_bytes(std::move(bytes))
    { }
    std::optional<QByteArray> bytes(qsizetype count) override
    {
        requested.push_back(count);
        return m_bytes;
    }
    std::vector<qsizetype> requested;

private:
    std::optional<QByteArray> m_bytes;
};

// The example of RFC 7636, appendix B.
const QString kRfcVerifier = QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk");
const QString kRfcChallenge = QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM");
const unsigned char kRfcOctets[32] = { 116, 24, 223, 180, 151, 153, 224, 37, 79, 250, 96, 125, 216, 173, 187, 186, 22,
    212, 37, 77, 105, 214, 191, 240, 91, 88, 5, 88, 83, 132, 141, 121 };

bool hasVerifierForm(const QString& text)
{
    static const QRegularExpression form(QStringLiteral("^[A-Za-z0-9_-]{43}$"));
    return form.match(text).hasMatch();
}

} // namespace

TEST(PKCEPair, MatchesTheRfc7636Example)
{
    EXPECT_EQ(PKCEPair::challengeFor(kRfcVerifier), kRfcChallenge);

    ScriptedRandom random(QByteArray(reinterpret_cast<const char*>(kRfcOctets), 32));
    FakeUuidSource uuids;
    EXPECT_EQ(PKCEPair::generate(random, uuids), (PKCEPair { kRfcVerifier, kRfcChallenge }));
    EXPECT_EQ(random.requested, std::vector<qsizetype> { 32 });
    EXPECT_EQ(uuids.count(), 0u);
}

TEST(PKCEPair, AFailingRandomSourceFallsBackToTheTextOfAFreshUuid)
{
    // Base64 of the first 32 bytes of "00000000-0000-4000-8000-000000000001".
    const QString verifier = QStringLiteral("MDAwMDAwMDAtMDAwMC00MDAwLTgwMDAtMDAwMDAwMDA");
    for (const auto& bytes : { std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray(31, 'x')) }) {
        ScriptedRandom random(bytes);
        FakeUuidSource uuids;
        const PKCEPair pair = PKCEPair::generate(random, uuids);
        EXPECT_EQ(pair.verifier, verifier);
        EXPECT_EQ(pair.challenge, QStringLiteral("NLhU03vSgm-MgmUeIVGp-c4weOrCy-gj-5r1HWzSmXg"));
        EXPECT_EQ(uuids.count(), 1u);
        EXPECT_EQ(PKCEPair::randomState(random, uuids), verifier);
        EXPECT_EQ(uuids.count(), 2u);
    }
}

TEST(PKCEPair, FreshPairsAreUnpaddedUrlSafeAndNeverRepeat)
{
    QSet<QString> seen;
    for (int round = 0; round < 20; ++round) {
        const PKCEPair pair = PKCEPair::generate();
        const QString state = PKCEPair::randomState();
        SCOPED_TRACE(pair.verifier.toStdString());
        EXPECT_TRUE(hasVerifierForm(pair.verifier));
        EXPECT_TRUE(hasVerifierForm(pair.challenge));
        EXPECT_TRUE(hasVerifierForm(state));
        EXPECT_EQ(pair.challenge, PKCEPair::challengeFor(pair.verifier));
        seen.insert(pair.verifier);
        seen.insert(state);
    }
    EXPECT_EQ(seen.size(), 40);
}

TEST(PKCEPair, EqualAndHashedByBothFields)
{
    const PKCEPair pair { QStringLiteral("v"), QStringLiteral("c") };
    EXPECT_EQ(pair, (PKCEPair { QStringLiteral("v"), QStringLiteral("c") }));
    EXPECT_FALSE(pair == (PKCEPair { QStringLiteral("v"), QStringLiteral("d") }));
    EXPECT_EQ(qHash(pair, 7), qHash(PKCEPair { QStringLiteral("v"), QStringLiteral("c") }, 7));
    EXPECT_NE(qHash(pair, 7), qHash(PKCEPair { QStringLiteral("c"), QStringLiteral("v") }, 7));
}
