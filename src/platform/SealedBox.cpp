#include "SealedBox.h"

#include "SecureRandom.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace tallyfern {

namespace {

using CipherContext = std::unique_ptr<EVP_CIPHER_CTX, decltype(&EVP_CIPHER_CTX_free)>;

const unsigned char* bytesOf(QByteArrayView view)
{
    return reinterpret_cast<const unsigned char*>(view.data());
}

unsigned char* bytesOf(QByteArray& array, qsizetype offset = 0)
{
    return reinterpret_cast<unsigned char*>(array.data() + offset);
}

// OpenSSL counts in int; larger inputs are refused rather than cut.
bool fitsInt(QByteArrayView view)
{
    return view.size() <= INT_MAX - SealedBox::overhead;
}

// Passes the associated data; every call with an empty span is skipped, as some builds reject a
// null pointer there.
bool addAssociatedData(EVP_CIPHER_CTX* context, QByteArrayView associatedData)
{
    int ignored = 0;
    return associatedData.isEmpty()
        || EVP_CipherUpdate(context, nullptr, &ignored, bytesOf(associatedData), int(associatedData.size())) == 1;
}

} // namespace

std::optional<QByteArray> SealedBox::seal(
    QByteArrayView plain, QByteArrayView key, QByteArrayView associatedData, SecureRandom& random)
{
    const std::optional<QByteArray> nonce = random.bytes(nonceSize);
    if (!nonce || nonce->size() != nonceSize)
        return std::nullopt;
    return seal(plain, key, associatedData, QByteArrayView(*nonce));
}

std::optional<QByteArray> SealedBox::seal(
    QByteArrayView plain, QByteArrayView key, QByteArrayView associatedData, QByteArrayView nonce)
{
    if (key.size() != keySize || nonce.size() != nonceSize || !fitsInt(plain) || !fitsInt(associatedData))
        return std::nullopt;
    const CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_EncryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || !addAssociatedData(context.get(), associatedData))
        return std::nullopt;

    QByteArray box(nonceSize + plain.size() + tagSize, Qt::Uninitialized);
    std::copy(nonce.begin(), nonce.end(), box.begin());
    int written = 0;
    if (!plain.isEmpty()
        && EVP_EncryptUpdate(context.get(), bytesOf(box, nonceSize), &written, bytesOf(plain), int(plain.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_EncryptFinal_ex(context.get(), bytesOf(box, nonceSize + written), &finalWritten) != 1
        || written + finalWritten != plain.size()
        || EVP_CIPHER_CTX_ctrl(
               context.get(), EVP_CTRL_GCM_GET_TAG, int(tagSize), bytesOf(box, nonceSize + plain.size()))
            != 1)
        return std::nullopt;
    return box;
}

std::optional<QByteArray> SealedBox::open(QByteArrayView box, QByteArrayView key, QByteArrayView associatedData)
{
    if (key.size() != keySize || box.size() < overhead || !fitsInt(box) || !fitsInt(associatedData))
        return std::nullopt;
    const QByteArrayView nonce = box.first(nonceSize);
    const QByteArrayView cipherText = box.sliced(nonceSize, box.size() - overhead);
    // OpenSSL takes the expected tag through a non-const pointer; it only reads it.
    QByteArray tag = box.last(tagSize).toByteArray();

    const CipherContext context(EVP_CIPHER_CTX_new(), &EVP_CIPHER_CTX_free);
    if (!context || EVP_DecryptInit_ex(context.get(), EVP_aes_256_gcm(), nullptr, bytesOf(key), bytesOf(nonce)) != 1
        || !addAssociatedData(context.get(), associatedData))
        return std::nullopt;

    QByteArray plain(cipherText.size(), Qt::Uninitialized);
    int written = 0;
    if (!cipherText.isEmpty()
        && EVP_DecryptUpdate(context.get(), bytesOf(plain), &written, bytesOf(cipherText), int(cipherText.size())) != 1)
        return std::nullopt;
    int finalWritten = 0;
    if (EVP_CIPHER_CTX_ctrl(context.get(), EVP_CTRL_GCM_SET_TAG, int(tagSize), bytesOf(tag)) != 1
        || EVP_DecryptFinal_ex(context.get(), bytesOf(plain, written), &finalWritten) != 1
        || written + finalWritten != cipherText.size())
        return std::nullopt;
    return plain;
}

} // namespace tallyfern
