#pragma once

#include <QString>

#include <stdexcept>

namespace tallyfern {

// A value that does not read as the record it should be. `description` is the sentence the
// caller may show; `path` names where in the document it went wrong ("entries[3].startedAt").
class DecodingError : public std::runtime_error {
public:
    explicit DecodingError(const QString& description, const QString& path = {});

    static DecodingError missingKey(const QString& key);
    static DecodingError typeMismatch(const char* expected);
    static DecodingError dataCorrupted(const QString& description);

    const QString& description() const { return m_description; }
    const QString& path() const { return m_path; }
    // The same error one level further out: `component` is a key or an "[index]".
    DecodingError within(const QString& component) const;

private:
    QString m_description;
    QString m_path;
};

} // namespace tallyfern
