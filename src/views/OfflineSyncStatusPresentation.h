#pragma once

#include "DesktopAppearance.h"

#include <QColor>
#include <QString>
#include <QtGlobal>

#include <optional>

namespace tallyfern {

// What the offline status banner reads of the model, and whether its creator can open the
// saved-time review.
struct OfflineSyncStatusInputs {
    // Sign-in not required, remote access allowed and, with the offline layer, its owner ready.
    bool canUseTracker = false;
    bool isOffline = false;
    std::optional<QString> offlineReview {};
    // Saved actions the server refused, kept for review.
    bool hasConflicts = false;
    qint64 offlineIdleCount = 0;
    // An idle period is being decided live.
    bool hasIdlePrompt = false;
    bool showReconnectionNotice = false;
    std::optional<QString> offlineSyncMessage {};
    bool canReview = false;
    Appearance appearance = Appearance::light;
};

// The one banner that shows, in order of priority; none takes no room.
enum class OfflineBanner { none, offline, review, backOnline, syncMessage };

struct OfflineSyncStatusPresentation {
    OfflineBanner banner = OfflineBanner::none;
    QString text {};
    // The symbol before the text; empty for none.
    QString symbol {};
    QColor foreground {};
    // Fully transparent for a banner without a background.
    QColor background { Qt::transparent };
    // The help button of the offline banner, and the "Review" button of the review banner.
    bool showsHelp = false;
    bool showsReview = false;

    friend bool operator==(const OfflineSyncStatusPresentation&, const OfflineSyncStatusPresentation&) = default;
};

OfflineSyncStatusPresentation presentOfflineSyncStatus(const OfflineSyncStatusInputs& inputs);

} // namespace tallyfern
