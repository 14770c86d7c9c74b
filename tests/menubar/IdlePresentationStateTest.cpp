#include "IdlePresentationState.h"
#include "../model/ModelTestSupport.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

IdlePrompt prompt(const char* id, bool returned)
{
    IdlePrompt value(
        QUuid::fromString(QLatin1String(id)), QStringLiteral("e1"), 600, instantAt("2024-03-05T10:20:00Z"));
    if (returned)
        value.returnedAt = instantAt("2024-03-05T10:25:00Z");
    return value;
}

const char* const kFirst = "9b2f3c1e-0d4a-4e5b-8c6d-7e8f9a0b1c2d";
const char* const kSecond = "1c2d3e4f-5a6b-4c7d-8e9f-0a1b2c3d4e5f";

} // namespace

TEST(IdlePresentationState, OpensOncePerPromptAfterTheUserReturned)
{
    IdlePresentationState state;
    EXPECT_FALSE(state.shouldOpen(std::nullopt, false));
    // Still away: the decision cannot be taken yet.
    EXPECT_FALSE(state.shouldOpen(prompt(kFirst, false), false));
    EXPECT_EQ(state.presentedPromptID(), std::nullopt);

    EXPECT_TRUE(state.shouldOpen(prompt(kFirst, true), false));
    EXPECT_EQ(state.presentedPromptID(), QUuid::fromString(QLatin1String(kFirst)));
    EXPECT_FALSE(state.shouldOpen(prompt(kFirst, true), false));

    // A new prompt opens the popover again.
    EXPECT_TRUE(state.shouldOpen(prompt(kSecond, true), false));
    EXPECT_EQ(state.presentedPromptID(), QUuid::fromString(QLatin1String(kSecond)));
}

TEST(IdlePresentationState, AuxiliaryInterfacePostponesWithoutRemembering)
{
    IdlePresentationState state;
    EXPECT_FALSE(state.shouldOpen(prompt(kFirst, true), true));
    EXPECT_EQ(state.presentedPromptID(), std::nullopt);
    EXPECT_TRUE(state.shouldOpen(prompt(kFirst, true), false));

    // A refusal for a new prompt keeps the one remembered before.
    EXPECT_FALSE(state.shouldOpen(prompt(kSecond, true), true));
    EXPECT_FALSE(state.shouldOpen(prompt(kSecond, false), false));
    EXPECT_FALSE(state.shouldOpen(std::nullopt, false));
    EXPECT_EQ(state.presentedPromptID(), QUuid::fromString(QLatin1String(kFirst)));
}

TEST(IdlePresentationState, ARememberedPromptDoesNotOpen)
{
    // The user already saw the prompt: clicked the tray item or closed the popover during it.
    IdlePresentationState state;
    state.remember(QUuid::fromString(QLatin1String(kFirst)));
    EXPECT_FALSE(state.shouldOpen(prompt(kFirst, true), false));
    EXPECT_TRUE(state.shouldOpen(prompt(kSecond, true), false));
}
