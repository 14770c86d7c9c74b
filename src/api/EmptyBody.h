#pragma once

#include "Json.h"

namespace tallyfern {

// The record without fields: sent as "{}", and read from any well-formed JSON answer.
struct EmptyBody {
    friend bool operator==(const EmptyBody&, const EmptyBody&) = default;
};

template <> struct JsonCodec<EmptyBody> {
    static EmptyBody read(const QJsonValue&, const JsonContext&) { return {}; }
    static QJsonValue write(const EmptyBody&, const JsonContext&) { return QJsonObject(); }
};

} // namespace tallyfern
