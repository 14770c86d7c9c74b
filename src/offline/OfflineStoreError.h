#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tallyfern {

// The failure of a sealed store or of its key. Each case has one sentence for the user; the
// keyring's and the file system's own words are never part of it.
class OfflineStoreError : public std::exception {
public:
    enum class Kind {
        // The keyring could not be read, or its item is not a key (the item is left as it is).
        keyRead,
        // There was no key and a new one could not be made or kept in the keyring.
        keyCreation,
        // The store's folder could not be created.
        folder,
        // A sealed file exists but could not be read.
        read,
        // A sealed file could not be sealed or written; the previous file is kept.
        write,
        // A sealed file is damaged, or was sealed with another key or for another owner.
        authentication,
        // A sealed file opened but does not hold a readable record.
        decoding,
    };

    explicit OfflineStoreError(Kind kind);

    Kind kind() const { return m_kind; }
    // The sentence shown to the user.
    QString errorDescription() const;
    // The same sentence, UTF-8.
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const OfflineStoreError& lhs, const OfflineStoreError& rhs)
    {
        return lhs.m_kind == rhs.m_kind;
    }

private:
    Kind m_kind;
    std::string m_what;
};

} // namespace tallyfern
