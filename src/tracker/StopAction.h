#pragma once

#include <QString>

#include <cstddef>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The body a saved stop, resume or deletion records: which entry it acts on. Its JSON form is an
// object with the one text member "entryID"; it holds no date, so no coder setting changes it.
struct StopAction {
    QString entryID;

    // Fails without "entryID" or when it is not a text.
    static StopAction fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;

    friend bool operator==(const StopAction&, const StopAction&) = default;
};

size_t qHash(const StopAction& value, size_t seed = 0);

} // namespace tallyfern
