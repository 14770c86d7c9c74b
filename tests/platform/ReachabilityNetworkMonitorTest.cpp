#include "ReachabilityNetworkMonitor.h"

#include "ProcessEvents.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QNetworkInformation>

#include <gtest/gtest.h>

#include <vector>

using namespace tallyfern;

namespace {

TEST(ReachabilityNetworkMonitor, OnlyAPathThatReachesNothingIsUnsatisfied)
{
    using Reachability = QNetworkInformation::Reachability;
    const std::vector<std::pair<Reachability, bool>> cases {
        { Reachability::Disconnected, false },
        { Reachability::Unknown, true },
        // A service on the local network is reachable without the internet.
        { Reachability::Local, true },
        { Reachability::Site, true },
        { Reachability::Online, true },
    };
    for (const auto& [reachability, satisfied] : cases)
        EXPECT_EQ(ReachabilityNetworkMonitor::isSatisfied(reachability), satisfied) << int(reachability);
}

// Runs the event loop until everything posted so far has been handled.
void processPostedEvents()
{
    bool reached = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&reached] { reached = true; }, Qt::QueuedConnection);
    ASSERT_TRUE(processEventsUntil([&] { return reached; }));
}

// These need a reachability backend; where none loads, the factory's "no monitor" is what counts.
class ReachabilityNetworkMonitorStart : public ::testing::Test {
protected:
    void SetUp() override
    {
        monitor = ReachabilityNetworkMonitor::create();
        if (!monitor)
            GTEST_SKIP() << "no network reachability backend loads here";
        QObject::connect(monitor.get(), &NetworkMonitor::pathChanged, [this](bool satisfied) { reports << satisfied; });
    }

    std::unique_ptr<ReachabilityNetworkMonitor> monitor;
    QList<bool> reports;
};

TEST_F(ReachabilityNetworkMonitorStart, ThePresentValueIsReportedOnceOnALaterTurn)
{
    monitor->start();
    monitor->start();
    EXPECT_TRUE(reports.isEmpty());
    processPostedEvents();
    const bool present = ReachabilityNetworkMonitor::isSatisfied(QNetworkInformation::instance()->reachability());
    EXPECT_EQ(reports, QList<bool> { present });
}

TEST_F(ReachabilityNetworkMonitorStart, NothingIsReportedAfterCancel)
{
    monitor->start();
    monitor->cancel();
    processPostedEvents();
    EXPECT_TRUE(reports.isEmpty());
}

} // namespace
