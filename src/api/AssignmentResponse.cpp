#include "AssignmentResponse.h"

namespace tallyfern {

AssignmentResponse AssignmentResponse::fromJson(const JsonReader& reader)
{
    return { reader.firstOf<std::vector<Assignment>>({ "assignments", "data" }).value_or(std::vector<Assignment>()) };
}

AssignmentResponse JsonCodec<AssignmentResponse>::read(const QJsonValue& value, const JsonContext& context)
{
    if (value.isArray())
        return { JsonCodec<std::vector<Assignment>>::read(value, context) };
    if (!value.isObject())
        throw DecodingError::typeMismatch("an array or an object");
    return AssignmentResponse::fromJson(JsonReader(value.toObject(), context));
}

} // namespace tallyfern
