#pragma once

#include "Assignment.h"
#include "Json.h"

#include <vector>

namespace tallyfern {

// The answer of the assignment search, in the server's order.
struct AssignmentResponse {
    std::vector<Assignment> assignments {};

    // The object form: "assignments", else "data", else none.
    static AssignmentResponse fromJson(const JsonReader& reader);

    friend bool operator==(const AssignmentResponse&, const AssignmentResponse&) = default;
};

// The answer is either a bare array of assignments or an object holding one.
template <> struct JsonCodec<AssignmentResponse> {
    static AssignmentResponse read(const QJsonValue& value, const JsonContext& context);
};

} // namespace tallyfern
