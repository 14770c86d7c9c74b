#pragma once

#include "QueueConflict.h"

#include <QString>
#include <QUuid>

#include <optional>
#include <vector>

namespace tallyfern {

struct OfflineDiagnosticsInputs {
    std::optional<QString> offlineReview {};
    bool isOffline = false;
    bool offlineNeedsSignIn = false;
    std::vector<QueueConflict> conflicts {};
};

// The held-back offline time and the refused saved actions, as the review window lists them.
struct OfflineDiagnosticsPresentation {
    static const QString archiveTitle;
    static const QString archiveMessage;

    struct ConflictRow {
        QUuid id;
        QString message;
        friend bool operator==(const ConflictRow&, const ConflictRow&) = default;
    };

    // The review text; none leaves out the whole review section.
    std::optional<QString> review {};
    bool archiveEnabled = false;
    // In the queue's order.
    std::vector<ConflictRow> conflicts {};

    bool isEmpty() const { return !review && conflicts.empty(); }

    friend bool operator==(const OfflineDiagnosticsPresentation&, const OfflineDiagnosticsPresentation&) = default;

    // Archiving needs the server's web timesheet to be reachable and the saved store to be open.
    static bool canArchive(bool isOffline, bool offlineNeedsSignIn) { return !isOffline && !offlineNeedsSignIn; }
    static OfflineDiagnosticsPresentation present(const OfflineDiagnosticsInputs& inputs);
};

} // namespace tallyfern
