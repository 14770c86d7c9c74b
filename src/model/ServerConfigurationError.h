#pragma once

#include <QString>

#include <exception>
#include <string>

namespace tallyfern {

struct ServerDeployment;

// Why the configured server address cannot be used. Each case has one fixed sentence, shown
// wherever the error is; the sentence of `hostNotAllowed` names the two public hosts of the
// deployment the address was checked against. Errors are equal when their cases are.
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

    ServerConfigurationError(Code code, const ServerDeployment& deployment);

    Code code() const { return m_code; }
    QString description() const { return m_description; }
    const char* what() const noexcept override { return m_what.c_str(); }

    friend bool operator==(const ServerConfigurationError& lhs, const ServerConfigurationError& rhs)
    {
        return lhs.m_code == rhs.m_code;
    }

private:
    Code m_code;
    QString m_description;
    std::string m_what;
};

} // namespace tallyfern
