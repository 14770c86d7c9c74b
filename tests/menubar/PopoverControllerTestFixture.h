#pragma once

#include "FakeClock.h"
#include "FakeTrackerModel.h"
#include "FakeTrayItem.h"
#include "MenuBarController.h"
#include "MenuBarViewTestFixture.h"
#include "ProcessEvents.h"
#include "RecordingUrlOpener.h"
#include "StatusTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tallyfern {

// The tray item's controller with the popover's own root view over a fake model, on Tuesday
// 2024-03-05, 10:00 in Singapore (the server's default zone): the two real pieces as they meet.
class PopoverControllerTest : public ::testing::Test {
protected:
    void SetUp() override { clock.setNow(instantAt("2024-03-05T02:00:00Z")); }

    void TearDown() override
    {
        controller.reset();
        // Let the cancelled waits of the views end.
        finishQueuedCalls();
    }

    // Publishes a state of `user` signed in, with what `more` adds, and builds the controller over
    // it.
    void startSignedIn(const std::function<void(TrackerState&)>& more = {}, const UserSession& user = session())
    {
        TrackerState state;
        state.authState = AuthState::signedIn(user);
        if (more)
            more(state);
        model.setState(state);
        buildController();
    }

    void buildController() { controller = std::make_unique<MenuBarController>(model, tray, clock, opener); }

    FakeClock clock;
    FakeTrackerModel model;
    FakeTrayItem tray;
    RecordingUrlOpener opener;
    std::unique_ptr<MenuBarController> controller;
};

} // namespace tallyfern
