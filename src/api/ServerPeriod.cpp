#include "ServerPeriod.h"

#include "Json.h"

namespace tallyfern {

ServerPeriod ServerPeriod::fromJson(const JsonReader& reader)
{
    ServerPeriod period;
    period.entries = reader.optional<std::vector<ServerEntry>>("entries").value_or(std::vector<ServerEntry>());
    period.summary = reader.optional<TimeSummary>("summary");
    period.date = reader.firstOf<QString>({ "date", "workDate", "work_date" });
    period.from = reader.firstOf<QString>({ "from", "start" });
    period.to = reader.firstOf<QString>({ "to", "end" });
    return period;
}

} // namespace tallyfern
