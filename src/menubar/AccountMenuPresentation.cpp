#include "AccountMenuPresentation.h"

namespace tallyfern {

namespace {

// A menu reads "&" as the mark of a mnemonic and a tab as the start of the shortcut column: a
// name shows as it is written.
QString menuText(QString text)
{
    return text.replace(QLatin1Char('&'), QLatin1String("&&")).replace(QLatin1Char('\t'), QLatin1Char(' '));
}

AccountMenuItem textLine(const QString& text)
{
    return { AccountMenuItem::Kind::text, menuText(text), false, AccountMenuItem::Action::none };
}

AccountMenuItem separator()
{
    return { AccountMenuItem::Kind::separator, QString(), false, AccountMenuItem::Action::none };
}

AccountMenuItem command(const QString& title, AccountMenuItem::Action what, bool enabled = true)
{
    return { AccountMenuItem::Kind::action, title, enabled, what };
}

} // namespace

std::vector<AccountMenuItem> AccountMenuItem::present(const AccountMenuInputs& inputs)
{
    std::vector<AccountMenuItem> items;
    if (inputs.session) {
        const UserSession& session = *inputs.session;
        items.push_back(textLine(session.displayName));
        items.push_back(textLine(session.email));
        if (session.workspaceName)
            items.push_back(textLine(*session.workspaceName));
        if (inputs.isPublicCustomer)
            items.push_back(command(
                QStringLiteral("Switch workspace\u2026"), Action::switchWorkspace, !inputs.isWorkspaceSwitchBlocked));
        items.push_back(separator());
        items.push_back(command(QStringLiteral("Open web timesheet"), Action::openWebTimesheet));
        // A second sign-out while one runs would only race the first.
        items.push_back(command(QStringLiteral("Sign out"), Action::signOut, !inputs.isSigningOut));
    }
    items.push_back(separator());
    items.push_back(command(QStringLiteral("Quit Tallyfern"), Action::quit));
    return items;
}

} // namespace tallyfern
