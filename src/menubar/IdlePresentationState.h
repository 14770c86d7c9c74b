#pragma once

#include "IdlePrompt.h"

#include <QUuid>

#include <optional>

namespace tallyfern {

// Remembers which idle prompt the popover has already been shown for, so that a prompt opens the
// popover by itself at most once, and only after the user has come back.
class IdlePresentationState {
public:
    // Whether the popover must open now for `prompt`: only for a prompt the user has returned
    // from, not while auxiliary user interface is shown, and not for the prompt remembered last.
    // A yes remembers the prompt; a no changes nothing, so the same prompt may still open the
    // popover once the auxiliary user interface is gone.
    bool shouldOpen(const std::optional<IdlePrompt>& prompt, bool auxiliaryPresented);

    // Counts a prompt as seen without opening the popover for it: the user clicked the tray item
    // or closed the popover while it was active.
    void remember(QUuid promptID) { m_presentedPromptID = promptID; }

    const std::optional<QUuid>& presentedPromptID() const { return m_presentedPromptID; }

private:
    std::optional<QUuid> m_presentedPromptID;
};

} // namespace tallyfern
