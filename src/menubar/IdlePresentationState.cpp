/*
 * Decides whether an idle prompt the user has returned from opens the popover, and remembers its
 * id so each prompt opens it once.
 */
#include "IdlePresentationState.h"

namespace tallyfern {

bool IdlePresentationState::shouldOpen(const std::optional<IdlePrompt>& prompt, bool auxiliaryPresented)
{
    if (!prompt || !prompt->returnedAt || auxiliaryPresented)
        return false;
    if (m_presentedPromptID == prompt->id)
        return false;
    m_presentedPromptID = prompt->id;
    return true;
}

} // namespace tallyfern
