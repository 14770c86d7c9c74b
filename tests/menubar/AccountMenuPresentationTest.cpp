#include "AccountMenuPresentation.h"

#include "StatusTestSupport.h"

#include <gtest/gtest.h>

#include <ostream>

using namespace tallyfern;

namespace tallyfern {

void PrintTo(const AccountMenuItem& item, std::ostream* out)
{
    switch (item.kind) {
    case AccountMenuItem::Kind::separator:
        *out << "---";
        return;
    case AccountMenuItem::Kind::text:
        *out << "text ";
        break;
    case AccountMenuItem::Kind::action:
        *out << "action " << int(item.action) << " ";
        break;
    }
    *out << item.title.toStdString() << (item.enabled ? "" : " (disabled)");
}

} // namespace tallyfern

namespace {

using Item = AccountMenuItem;
using Action = AccountMenuItem::Action;

UserSession session(std::optional<QString> workspaceName)
{
    return UserSession { .userID = QStringLiteral("u1"),
        .email = QStringLiteral("ada@example.com"),
        .displayName = QStringLiteral("Ada & Co"),
        .accessToken = QStringLiteral("token"),
        .expiresAt = instantAt("2030-01-01T00:00:00Z"),
        .legacyWorkspaceStorage = std::nullopt,
        .workspaceID = workspaceName ? std::optional<QString>(QStringLiteral("w1")) : std::nullopt,
        .workspaceName = std::move(workspaceName) };
}

Item text(const char* title)
{
    return { Item::Kind::text, QString::fromUtf8(title), false, Action::none };
}

Item action(const char* title, Action what, bool enabled = true)
{
    return { Item::Kind::action, QString::fromUtf8(title), enabled, what };
}

const Item separator { Item::Kind::separator, QString(), false, Action::none };

TEST(AccountMenuPresentation, ListsTheIdentityTheAccountActionsAndQuit)
{
    struct Case {
        const char* name;
        AccountMenuInputs inputs;
        std::vector<Item> items;
    };
    const Case cases[] = {
        { "workspace server, no workspace name", { .session = session(std::nullopt) },
            { text("Ada && Co"), text("ada@example.com"), separator,
                action("Open web timesheet", Action::openWebTimesheet), action("Sign out", Action::signOut), separator,
                action("Quit Tallyfern", Action::quit) } },
        { "public-customer server with a workspace",
            { .session = session(QStringLiteral("R&D\tLab")), .isPublicCustomer = true },
            { text("Ada && Co"), text("ada@example.com"), text("R&&D Lab"),
                action("Switch workspace\u2026", Action::switchWorkspace), separator,
                action("Open web timesheet", Action::openWebTimesheet), action("Sign out", Action::signOut), separator,
                action("Quit Tallyfern", Action::quit) } },
        // A running timer, for one, blocks the switch; the reason is not shown.
        { "switching blocked, signing out",
            { .session = session(QStringLiteral("Studio")),
                .isPublicCustomer = true,
                .isWorkspaceSwitchBlocked = true,
                .isSigningOut = true },
            { text("Ada && Co"), text("ada@example.com"), text("Studio"),
                action("Switch workspace\u2026", Action::switchWorkspace, false), separator,
                action("Open web timesheet", Action::openWebTimesheet), action("Sign out", Action::signOut, false),
                separator, action("Quit Tallyfern", Action::quit) } },
        { "no session", { .isPublicCustomer = true }, { separator, action("Quit Tallyfern", Action::quit) } },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Item::present(c.inputs), c.items);
    }
}

} // namespace
