/*
 * Tests presentOfflineSyncStatus, which picks at most one banner for the offline and sync state
 * and gives its text, symbol and colours. Every case starts from usable() and changes only what
 * its name says, so each row shows which input wins over which. nameOf turns banners into strings,
 * so EXPECT_STREQ prints a readable name when a case fails.
 */
#include "OfflineSyncStatusPresentation.h"

#include "TallyfernColors.h"

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

// The final return covers values outside the named enumerators, which the switch does not handle.
const char* nameOf(OfflineBanner banner)
{
    switch (banner) {
    case OfflineBanner::none:
        return "none";
    case OfflineBanner::offline:
        return "offline";
    case OfflineBanner::review:
        return "review";
    case OfflineBanner::backOnline:
        return "back online";
    case OfflineBanner::syncMessage:
        return "sync message";
    }
    return "?";
}

// Usable and online, with the review action given; each case changes what it names.
OfflineSyncStatusInputs usable()
{
    return { .canUseTracker = true, .canReview = true };
}

// The expected order is as follows. Nothing shows unless the tracker is usable. Offline comes
// first. Next is review, for a review text, refused actions or saved idle periods. Then the
// back-online notice, then a non-blank sync message. Saved idle periods wait while an idle prompt
// is live, but refused actions do not. Review shows only on the review banner and only when a
// review action is given. Help shows only on the offline banner.
TEST(OfflineSyncStatusPresentation, ChoosesTheFirstBannerThatApplies)
{
    const QString reviewText = QStringLiteral("2 saved actions were refused.");
    const QString syncing = QStringLiteral("Syncing 3 saved actions…");
    struct Case {
        const char* name;
        OfflineSyncStatusInputs inputs;
        OfflineBanner banner;
        bool showsReview = false;
    };
    // Each case gets its own copy of usable() with one change applied, so cases share no state.
    const auto with = [](auto change) {
        OfflineSyncStatusInputs inputs = usable();
        change(inputs);
        return inputs;
    };
    // Everything at once: only usability decides whether anything shows.
    const OfflineSyncStatusInputs everything = with([&](auto& in) {
        in.isOffline = true;
        in.offlineReview = reviewText;
        in.hasConflicts = true;
        in.offlineIdleCount = 2;
        in.showReconnectionNotice = true;
        in.offlineSyncMessage = syncing;
    });
    // The lambdas use the comma operator to make several assignments in one statement. A present
    // but empty review text still counts. A sync message of only a space counts as none.
    const std::vector<Case> cases = {
        { "nothing pending", usable(), OfflineBanner::none },
        { "not usable", with([&](auto& in) { in = everything, in.canUseTracker = false; }), OfflineBanner::none },
        { "offline", with([](auto& in) { in.isOffline = true; }), OfflineBanner::offline },
        { "offline with a review text has no Review button",
            with([&](auto& in) { in.isOffline = true, in.offlineReview = reviewText; }), OfflineBanner::offline },
        { "everything at once", everything, OfflineBanner::offline },
        { "review text", with([&](auto& in) { in.offlineReview = reviewText; }), OfflineBanner::review, true },
        // Present counts, not its wording.
        { "empty review text", with([](auto& in) { in.offlineReview = QString(); }), OfflineBanner::review, true },
        { "refused saved action", with([](auto& in) { in.hasConflicts = true; }), OfflineBanner::review, true },
        { "saved idle periods", with([](auto& in) { in.offlineIdleCount = 2; }), OfflineBanner::review, true },
        { "saved idle periods wait for the live idle decision",
            with([](auto& in) { in.offlineIdleCount = 2, in.hasIdlePrompt = true; }), OfflineBanner::none },
        { "live idle decision, then the back-online notice",
            with([](auto& in) { in.offlineIdleCount = 2, in.hasIdlePrompt = true, in.showReconnectionNotice = true; }),
            OfflineBanner::backOnline },
        { "a live idle decision does not hold back refused actions",
            with([](auto& in) { in.hasConflicts = true, in.hasIdlePrompt = true; }), OfflineBanner::review, true },
        { "review without a review action",
            with([&](auto& in) { in.offlineReview = reviewText, in.canReview = false; }), OfflineBanner::review },
        { "review over the back-online notice",
            with([](auto& in) { in.hasConflicts = true, in.showReconnectionNotice = true; }), OfflineBanner::review,
            true },
        { "back-online notice over a sync message",
            with([&](auto& in) { in.showReconnectionNotice = true, in.offlineSyncMessage = syncing; }),
            OfflineBanner::backOnline },
        { "sync message", with([&](auto& in) { in.offlineSyncMessage = syncing; }), OfflineBanner::syncMessage },
        { "empty sync message", with([](auto& in) { in.offlineSyncMessage = QStringLiteral(" "); }),
            OfflineBanner::none },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OfflineSyncStatusPresentation shown = presentOfflineSyncStatus(c.inputs);
        EXPECT_STREQ(nameOf(shown.banner), nameOf(c.banner));
        EXPECT_EQ(shown.showsReview, c.showsReview);
        EXPECT_EQ(shown.showsHelp, c.banner == OfflineBanner::offline);
        // A hidden banner must equal a default presentation, so no text, symbol or colour from the
        // inputs leaks into it.
        if (c.banner == OfflineBanner::none) {
            EXPECT_EQ(shown, OfflineSyncStatusPresentation {});
        }
    }
}

// Every banner is checked in both light and dark. The foreground is always the label colour for
// the appearance. The review background is the system orange for that appearance at 0.14 opacity,
// while the other backgrounds are fixed values.
TEST(OfflineSyncStatusPresentation, EachBannerHasItsTextSymbolAndColours)
{
    // The angle brackets, ampersand and quotes check that the sync message reaches the text
    // unchanged.
    const QString message = QStringLiteral("Last sync failed: <server> & co. said \"no\"");
    struct Case {
        const char* name;
        OfflineSyncStatusInputs inputs;
        QString text;
        QString symbol;
        QColor background;
    };
    for (const Appearance appearance : { Appearance::light, Appearance::dark }) {
        SCOPED_TRACE(appearance == Appearance::dark ? "dark" : "light");
        OfflineSyncStatusInputs offline = usable(), review = usable(), back = usable(), sync = usable();
        offline.isOffline = true;
        review.hasConflicts = true;
        back.showReconnectionNotice = true;
        sync.offlineSyncMessage = message;
        const std::vector<Case> cases = {
            { "offline", offline, QStringLiteral("Offline - Time saved on this computer"), QStringLiteral("wifi.slash"),
                QColor::fromRgbF(0.48f, 0.28f, 0.72f, 0.16f) },
            { "review", review, QStringLiteral("Saved time needs review"), QStringLiteral("exclamationmark.triangle"),
                withOpacity(systemOrangeColors().resolve(appearance), 0.14) },
            { "back online", back, QStringLiteral("Back online - All time synced"), QStringLiteral("checkmark.circle"),
                QColor::fromRgbF(0.48f, 0.28f, 0.72f, 0.12f) },
            // Shown as it came, with no symbol and no background.
            { "sync message", sync, message, QString(), QColor(Qt::transparent) },
        };
        // Each case is copied so the appearance can be set on the copy.
        for (Case c : cases) {
            SCOPED_TRACE(c.name);
            c.inputs.appearance = appearance;
            const OfflineSyncStatusPresentation shown = presentOfflineSyncStatus(c.inputs);
            EXPECT_EQ(shown.text, c.text);
            EXPECT_EQ(shown.symbol, c.symbol);
            EXPECT_EQ(shown.foreground, tallyfernLabel(appearance));
            // Colours are compared through rgba(), so only the 8-bit channels count, not how each
            // colour was built.
            EXPECT_EQ(shown.background.rgba(), c.background.rgba());
        }
    }
}

} // namespace
