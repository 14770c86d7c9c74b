#pragma once

#include "IdlePrompt.h"
#include "OfflineEvent.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

struct OfflineTrackingState;

// The offline layer's summary for the offline status views; never stored or sent.
struct OfflineTrackingStatus {
    // The server counts as unreachable.
    bool offline = false;
    // The number of `events`.
    qint64 pending = 0;
    // The load-failure text when there is one, else the state's review.
    std::optional<QString> review {};
    // The number of `idlePrompts`.
    qint64 idleCount = 0;
    // The batch's events followed by the following ones.
    std::vector<OfflineEvent> events {};
    // Timer commands are refused until the user signs in again.
    bool needsSignIn = false;
    std::vector<IdlePrompt> idlePrompts {};
    // For example after a failed upload.
    std::optional<QString> syncMessage {};

    // What the layer knows besides its stored state.
    struct Layer {
        bool offline = false;
        bool needsSignIn = false;
        std::optional<QString> loadError {};
        std::optional<QString> syncMessage {};
    };

    // `state` is null when none is loaded: then nothing is pending and there are no idle prompts.
    static OfflineTrackingStatus summarizing(const OfflineTrackingState* state, const Layer& layer);
};

} // namespace tallyfern
