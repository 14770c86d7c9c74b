#pragma once

#include "PopoverControllerTestFixture.h"
#include "PopoverWindow.h"
#include "ProcessEvents.h"

#include <QPoint>
#include <QWindow>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>

// Last: Xlib defines macros (None, Bool, KeyPress) that the headers above use as names.
#include "TestXConnection.h"

namespace tallyfern {

// The popover as the tray item opens it on a real display, with the pointer and the keyboard driven
// through the XTest extension, as a user's reach the windows.
class PopoverOnDisplayTest : public PopoverControllerTest {
protected:
    static constexpr std::chrono::seconds generously { 30 };

    void SetUp() override
    {
        ASSERT_TRUE(x11.open());
        // The pointer waits in a corner, away from where the popover opens.
        x11.movePointer(QPoint(5, 795));
        PopoverControllerTest::SetUp();
    }

    void TearDown() override
    {
        PopoverControllerTest::TearDown();
        x11.close();
    }

    // Waits until the popover is on screen with the keyboard and `also` holds.
    bool popoverOnScreen(const std::function<bool()>& also = {})
    {
        PopoverWindow& popover = controller->popover();
        return processEventsUntil(
            [&] {
                return popover.isVisible() && popover.windowHandle() && popover.windowHandle()->isExposed()
                    && popover.isActiveWindow() && (!also || also());
            },
            generously);
    }

    // Opens the popover under the tray item and waits until it is on screen with the keyboard and
    // `also` holds.
    PopoverWindow& openPopover(const std::function<bool()>& also = {})
    {
        controller->showPopover(QPoint(600, 24));
        EXPECT_TRUE(popoverOnScreen(also));
        return controller->popover();
    }

    TestXConnection x11;
};

} // namespace tallyfern
