#include "OAuthTokenUser.h"

#include "Json.h"

namespace tallyfern {

OAuthTokenUser OAuthTokenUser::fromJson(const JsonReader& reader)
{
    return OAuthTokenUser {
        reader.optional<QString>("id"),
        reader.optional<QString>("email"),
        reader.firstOf<QString>({ "displayName", "display_name" }),
        reader.optional<QString>("name"),
        reader.firstOf<QString>({ "hostedDomain", "hosted_domain" }),
        reader.firstOf<bool>({ "verifiedEmail", "verified_email" }),
    };
}

} // namespace tallyfern
