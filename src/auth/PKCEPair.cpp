#include "PKCEPair.h"

#include "SecureRandom.h"
#include "Sha256.h"
#include "UuidSource.h"

#include <QHashFunctions>

namespace tallyfern {

namespace {

constexpr qsizetype kVerifierBytes = 32;

QString base64Url(const QByteArray& bytes)
{
    return QString::fromLatin1(bytes.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

QByteArray verifierBytes(SecureRandom& random, UuidSource& uuids)
{
    if (auto bytes = random.bytes(kVerifierBytes); bytes && bytes->size() == kVerifierBytes)
        return *bytes;
    QByteArray fallback = uuids.next().toString(QUuid::WithoutBraces).toUtf8().left(kVerifierBytes);
    fallback.append(kVerifierBytes - fallback.size(), '\0');
    return fallback;
}

} // namespace

PKCEPair PKCEPair::generate()
{
    SystemSecureRandom random;
    SystemUuidSource uuids;
    return generate(random, uuids);
}

PKCEPair PKCEPair::generate(SecureRandom& random, UuidSource& uuids)
{
    const QString verifier = base64Url(verifierBytes(random, uuids));
    return PKCEPair { verifier, challengeFor(verifier) };
}

QString PKCEPair::randomState()
{
    return generate().verifier;
}

QString PKCEPair::randomState(SecureRandom& random, UuidSource& uuids)
{
    return generate(random, uuids).verifier;
}

QString PKCEPair::challengeFor(const QString& verifier)
{
    return base64Url(Sha256::digest(verifier.toUtf8()));
}

size_t qHash(const PKCEPair& pair, size_t seed)
{
    return qHashMulti(seed, pair.verifier, pair.challenge);
}

} // namespace tallyfern
