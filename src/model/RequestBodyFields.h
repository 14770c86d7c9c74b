#pragma once

#include "Instant.h"

#include <QString>

#include <optional>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// Members that the request bodies share.

// "note" is always written; an empty note as null. Missing or null reads as empty.
void putNote(JsonWriter& writer, const QString& note);
QString readNote(const JsonReader& reader);

// "billable": missing or null reads as billable.
bool readBillable(const JsonReader& reader);

// A work date travels as "YYYY-MM-DD" of its day in the organisation's zone that the coder
// carries, and reads back as the start of that day.
void putWorkDate(JsonWriter& writer, const char* key, Instant workDate);
// Through the coder's date reading. A coder that writes instants as numbers still reads the
// date text, so a request survives any coder it was written with.
std::optional<Instant> readWorkDate(const JsonReader& reader, const char* key);

} // namespace tallyfern
