#pragma once

#include <QAction>
#include <QMenu>
#include <QString>

namespace tallyfern {

// The menu's item of that text, none when it has none.
inline QAction* actionTitled(const QMenu* menu, const QString& title)
{
    for (QAction* action : menu->actions()) {
        if (action->text() == title)
            return action;
    }
    return nullptr;
}

} // namespace tallyfern
