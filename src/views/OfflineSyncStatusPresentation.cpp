#include "OfflineSyncStatusPresentation.h"

#include "TallyfernColors.h"

namespace tallyfern {

namespace {

// A muted violet behind the offline and back-online banners; softer than the brand violet, so
// the caption text on it stays readable in both appearances.
QColor offlineTint(qreal opacity)
{
    return QColor::fromRgbF(0.48f, 0.28f, 0.72f, static_cast<float>(opacity));
}

OfflineBanner bannerFor(const OfflineSyncStatusInputs& inputs)
{
    if (!inputs.canUseTracker)
        return OfflineBanner::none;
    if (inputs.isOffline)
        return OfflineBanner::offline;
    if (inputs.offlineReview || inputs.hasConflicts)
        return OfflineBanner::review;
    // Saved idle periods wait while an idle period is decided live.
    if (inputs.offlineIdleCount > 0 && !inputs.hasIdlePrompt)
        return OfflineBanner::review;
    if (inputs.showReconnectionNotice)
        return OfflineBanner::backOnline;
    // An empty message would show as an empty band.
    if (inputs.offlineSyncMessage && !inputs.offlineSyncMessage->trimmed().isEmpty())
        return OfflineBanner::syncMessage;
    return OfflineBanner::none;
}

} // namespace

OfflineSyncStatusPresentation presentOfflineSyncStatus(const OfflineSyncStatusInputs& inputs)
{
    OfflineSyncStatusPresentation shown;
    shown.banner = bannerFor(inputs);
    const QColor label = tallyfernLabel(inputs.appearance);
    switch (shown.banner) {
    case OfflineBanner::none:
        break;
    case OfflineBanner::offline:
        shown.text = QStringLiteral("Offline - Time saved on this computer");
        shown.symbol = QStringLiteral("wifi.slash");
        shown.foreground = label;
        shown.background = offlineTint(0.16);
        shown.showsHelp = true;
        break;
    case OfflineBanner::review:
        shown.text = QStringLiteral("Saved time needs review");
        shown.symbol = QStringLiteral("exclamationmark.triangle");
        shown.foreground = label;
        shown.background = withOpacity(systemOrangeColors().resolve(inputs.appearance), 0.14);
        shown.showsReview = inputs.canReview;
        break;
    case OfflineBanner::backOnline:
        shown.text = QStringLiteral("Back online - All time synced");
        shown.symbol = QStringLiteral("checkmark.circle");
        shown.foreground = label;
        shown.background = offlineTint(0.12);
        break;
    case OfflineBanner::syncMessage:
        shown.text = *inputs.offlineSyncMessage;
        shown.foreground = label;
        break;
    }
    return shown;
}

} // namespace tallyfern
