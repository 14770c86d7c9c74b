#include "LaunchAtLoginManager.h"
#include "FakeLoginItemService.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace tallyfern;

namespace {

class LaunchAtLoginManagerTest : public ::testing::Test {
protected:
    std::unique_ptr<LaunchAtLoginManager> makeManager(LoginItemStatus initial)
    {
        service = std::make_shared<FakeLoginItemService>(initial);
        auto manager = std::make_unique<LaunchAtLoginManager>(service);
        QObject::connect(manager.get(), &LaunchAtLoginManager::isEnabledChanged,
            [this](bool isEnabled) { published.push_back(isEnabled); });
        return manager;
    }

    std::shared_ptr<FakeLoginItemService> service;
    std::vector<bool> published;
};

TEST_F(LaunchAtLoginManagerTest, StartsEnabledOnlyWhenTheSystemReportsEnabled)
{
    const struct {
        LoginItemStatus status;
        bool enabled;
    } cases[] = {
        { LoginItemStatus::NotRegistered, false },
        { LoginItemStatus::Enabled, true },
        { LoginItemStatus::RequiresApproval, false },
        { LoginItemStatus::NotFound, false },
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.status));
        const auto manager = makeManager(c.status);
        EXPECT_EQ(manager->isEnabled(), c.enabled);
        EXPECT_EQ(service->statusReads, 1);
        EXPECT_EQ(service->registerCalls + service->unregisterCalls, 0);
    }
}

TEST_F(LaunchAtLoginManagerTest, ShowsWhatTheSystemReportsAfterEachChange)
{
    const auto manager = makeManager(LoginItemStatus::NotRegistered);

    manager->setEnabled(true);
    EXPECT_TRUE(manager->isEnabled());
    EXPECT_EQ(service->registerCalls, 1);

    manager->setEnabled(false);
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_EQ(service->unregisterCalls, 1);

    // Accepted, but the user still has to allow it: off, and no error.
    service->statusAfterRegister = LoginItemStatus::RequiresApproval;
    EXPECT_NO_THROW(manager->setEnabled(true));
    EXPECT_FALSE(manager->isEnabled());
    EXPECT_EQ(service->registerCalls, 2);

    EXPECT_EQ(published, (std::vector<bool> { true, false, false }));
}

TEST_F(LaunchAtLoginManagerTest, PublishesEveryWriteEvenWhenTheValueStaysTheSame)
{
    const auto manager = makeManager(LoginItemStatus::Enabled);
    manager->setEnabled(true);
    manager->setEnabled(true);
    EXPECT_EQ(published, (std::vector<bool> { true, true }));
}

TEST_F(LaunchAtLoginManagerTest, PassesARefusalOnUnchangedAndKeepsTheOldValue)
{
    for (const bool enabled : { true, false }) {
        SCOPED_TRACE(enabled);
        published.clear();
        const auto manager = makeManager(enabled ? LoginItemStatus::NotRegistered : LoginItemStatus::Enabled);
        service->registerFailure = QStringLiteral("Could not register.");
        service->unregisterFailure = QStringLiteral("Could not unregister.");
        try {
            manager->setEnabled(enabled);
            ADD_FAILURE() << "no error";
        } catch (const LoginItemError& error) {
            EXPECT_EQ(error.message(), enabled ? *service->registerFailure : *service->unregisterFailure);
        }
        EXPECT_EQ(manager->isEnabled(), !enabled);
        EXPECT_TRUE(published.empty());
    }
}

} // namespace
