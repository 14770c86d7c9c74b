#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tallyfern {

// Why the configured server address cannot be used. Each case has one fixed sentence, shown
// wherever the error is; errors are equal when their cases are.
class ServerConfigurationError : public std::exception {
public:
    enum class Code {
        missingBundleValue,
        invalidURL,
        nonHTTPS,
        credentialsNotAllowed,
        queryOrFragmentNotAllowed,
        pathNotAllowed,
        portNotAllowed,
        hostNotAllowed,
    };

    explicit ServerConfigurationError(Code code);

    Code code() const { return m_code; }
    QString description() const;
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const ServerConfigurationError& lhs, const ServerConfigurationError& rhs)
    {
        return lhs.m_code == rhs.m_code;
    }

private:
    Code m_code;
    std::string m_what;
};

} // namespace tallyfern
