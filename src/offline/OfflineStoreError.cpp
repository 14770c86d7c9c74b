/*
 * Maps each OfflineStoreError kind to one fixed sentence for the user. The constructor keeps that
 * sentence as a UTF-8 std::string, so what() can return a pointer that lives as long as the error.
 * errorDescription() builds the QString again from the kind.
 */
#include "OfflineStoreError.h"

namespace tallyfern {

namespace {

QString sentence(OfflineStoreError::Kind kind)
{
    using Kind = OfflineStoreError::Kind;
    switch (kind) {
    case Kind::keyRead:
        return QStringLiteral(
            "The key that protects saved data could not be read from the keyring. Unlock the keyring and retry.");
    case Kind::keyCreation:
        return QStringLiteral(
            "The key that protects saved data could not be created in the keyring. Unlock the keyring and retry.");
    case Kind::folder:
        return QStringLiteral("The folder for saved data could not be created. Check that your home folder can be "
                              "written to and retry.");
    case Kind::read:
        return QStringLiteral("A saved file could not be read. It has been kept.");
    case Kind::write:
        return QStringLiteral("Saved data could not be written. The previous saved file has been kept.");
    case Kind::authentication:
        return QStringLiteral("A saved file could not be opened: it is damaged, or it was sealed with another key or "
                              "for another account. It has been kept.");
    case Kind::decoding:
        return QStringLiteral(
            "A saved file could not be opened: its contents are not in a form this version reads. It has been kept.");
    }
    // This is reached only for a value outside the enumerators, and such a kind gets an empty
    // sentence.
    return {};
}

} // namespace

OfflineStoreError::OfflineStoreError(Kind kind)
    : m_kind(kind)
    , m_what(sentence(kind).toStdString())
{ }

QString OfflineStoreError::errorDescription() const
{
    // The sentence is rebuilt from the kind rather than converted back from m_what.
    return sentence(m_kind);
}

} // namespace tallyfern
