#include "DiagnosticReport.h"

namespace tallyfern {

void DiagnosticReport::toJson(JsonWriter& writer) const
{
    writer.put("schemaVersion", schemaVersion);
    writer.put("generatedAt", generatedAt);
    writer.put("appVersion", appVersion);
    writer.put("build", build);
    writer.put("macOS", macOS);
    writer.put("architecture", architecture);
    writer.put("server", server);
    writer.put("persistenceAvailable", persistenceAvailable);
    writer.put("pendingActions", pendingActions);
    writer.put("pendingIdleReviews", pendingIdleReviews);
    writer.put("history", history);
    writer.put("sessionEvidence", sessionEvidence);
}

} // namespace tallyfern
