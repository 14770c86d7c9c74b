#pragma once

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;

// The optional "user" object of a token answer; every member may be missing.
struct OAuthTokenUser {
    std::optional<QString> id;
    std::optional<QString> email;
    std::optional<QString> displayName;
    std::optional<QString> name;
    std::optional<QString> hostedDomain;
    std::optional<bool> verifiedEmail;

    // Each member under its camelCase key, then its snake_case key; a member of the wrong type
    // fails the read.
    static OAuthTokenUser fromJson(const JsonReader& reader);

    friend bool operator==(const OAuthTokenUser&, const OAuthTokenUser&) = default;
};

} // namespace tallyfern
