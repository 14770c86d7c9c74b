#pragma once

#include "UserSession.h"

#include <QString>

#include <optional>
#include <vector>

namespace tallyfern {

// What the account menu is built from, read from the model each time the menu opens.
struct AccountMenuInputs {
    std::optional<UserSession> session {};
    // Workspaces can be switched only on a public-customer server.
    bool isPublicCustomer = false;
    // Something forbids switching workspaces now (the reason itself is not shown).
    bool isWorkspaceSwitchBlocked = false;
    bool isSigningOut = false;
};

// One line of the footer's account menu.
struct AccountMenuItem {
    enum class Kind { text, separator, action };
    enum class Action { none, switchWorkspace, openWebTimesheet, signOut, quit };

    Kind kind = Kind::text;
    // A menu text: ampersands doubled, so a name shows as typed and never gives a mnemonic.
    QString title {};
    bool enabled = false;
    Action action = Action::none;

    // The items in order: the signed-in identity as plain lines (name, email, workspace when
    // there is one), workspace switching on public-customer servers, the web timesheet and
    // sign-out; then, always, quitting.
    static std::vector<AccountMenuItem> present(const AccountMenuInputs& inputs);

    friend bool operator==(const AccountMenuItem&, const AccountMenuItem&) = default;
};

} // namespace tallyfern
