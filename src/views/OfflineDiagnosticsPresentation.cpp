/*
 * Copies the model's offline review and queue conflicts into a comparable value, so a view can
 * skip work when nothing shown has changed. present reduces each conflict to its id and message,
 * keeps the queue's order, and derives archiveEnabled from canArchive.
 */
#include "OfflineDiagnosticsPresentation.h"

namespace tallyfern {

const QString OfflineDiagnosticsPresentation::archiveTitle = QStringLiteral("Archive this saved session?");
const QString OfflineDiagnosticsPresentation::archiveMessage
    = QStringLiteral("Only continue after correcting the web timesheet. These local actions will no longer be "
                     "replayed. An encrypted copy remains on this computer.");

OfflineDiagnosticsPresentation OfflineDiagnosticsPresentation::present(const OfflineDiagnosticsInputs& inputs)
{
    OfflineDiagnosticsPresentation shown;
    shown.review = inputs.offlineReview;
    shown.archiveEnabled = canArchive(inputs.isOffline, inputs.offlineNeedsSignIn);
    shown.conflicts.reserve(inputs.conflicts.size());
    for (const QueueConflict& conflict : inputs.conflicts)
        shown.conflicts.push_back({ conflict.id, conflict.message });
    return shown;
}

} // namespace tallyfern
