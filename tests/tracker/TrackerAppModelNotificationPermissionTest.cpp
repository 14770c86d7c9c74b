/*
 * Checks how the tracker model asks for notification permission through a fake notification
 * center, and what it reads back afterwards. One table-driven test runs a granted, a refused and a
 * failing request against a single built model; a second test builds the model with no center at
 * all.
 */
#include "TrackerAppModel.h"

#include "FakeNotificationCenter.h"
#include "RunTask.h"
#include "TrackerAppModelTestBed.h"

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

using Authorization = NotificationAuthorization;

class TrackerAppModelNotificationPermissionTest : public TrackerAppModelTestBed {
protected:
    FakeNotificationCenter center;
};

TEST_F(TrackerAppModelNotificationPermissionTest, RequestAsksTheServiceOnceAndTheNextReadShowsTheAnswer)
{
    struct Case {
        const char* name;
        bool grants;
        bool fails;
        bool answer;
        NotificationSettings readAfterwards;
    };
    const Case cases[] = {
        { "granted", true, false, true, { Authorization::authorized, true } },
        { "refused", false, false, true, { Authorization::denied, false } },
        // A request that could not be made changes nothing and says so.
        { "failed", true, true, false, { Authorization::notDetermined, false } },
    };
    // Assigned before build() so that the built model uses this fake.
    notifications = &center;
    build();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The model is built only once, so the fake's settings and request count are reset for
        // each case.
        center.settings = {};
        center.authorizationRequests = 0;
        center.grantsAuthorization = c.grants;
        center.requestFails = c.fails;
        EXPECT_EQ(runTask(model->requestNotificationPermission()), c.answer);
        EXPECT_EQ(center.authorizationRequests, 1);
        EXPECT_EQ(runTask(model->notificationSettings()), c.readAfterwards);
    }
}

TEST_F(TrackerAppModelNotificationPermissionTest, WithoutAServiceNothingIsAskedAndNotificationsReadDenied)
{
    build();
    // With no service, the request still answers true, yet the settings read back as denied.
    EXPECT_TRUE(runTask(model->requestNotificationPermission()));
    EXPECT_EQ(runTask(model->notificationSettings()).authorization, Authorization::denied);
}

} // namespace
