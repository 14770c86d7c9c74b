#include "BrowserAuthSession.h"

#include "RunTask.h"

#include <gtest/gtest.h>

using namespace tallyfern;

TEST(BrowserAuthSession, TheSettledAddressStaysWithTheSessionForEveryWait)
{
    BrowserAuthSession session(QUrl(QStringLiteral("tallyfern://auth/callback")), CancelToken());
    const QUrl callback(QStringLiteral("tallyfern://auth/callback?code=c&state=s"));
    ASSERT_TRUE(session.settle(callback));
    EXPECT_EQ(runTask(session.wait()), callback);
    EXPECT_EQ(runTask(session.wait()), callback);
}
