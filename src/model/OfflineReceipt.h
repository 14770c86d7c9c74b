#pragma once

#include <QString>

namespace tallyfern {

class JsonReader;
class JsonWriter;

// The server's answer to a batch upload.
struct OfflineReceipt {
    // The server's offline revision after it applied the batch.
    QString revision;

    // "revision" is required; every other key of the answer is ignored.
    static OfflineReceipt fromJson(const JsonReader& reader);
    void toJson(JsonWriter& writer) const;
};

} // namespace tallyfern
