#pragma once

#include <QString>

namespace tallyfern {

// The names shown for a project, client or task that the server leaves unnamed. Assignments, time
// entries and the conversion of server records all use these, so one entry reads the same
// whichever way it arrived.
struct DefaultNames {
    static inline const QString project = QStringLiteral("Project");
    static inline const QString client = QStringLiteral("Client");
    // An entry tracked on a project without a task.
    static inline const QString noTask = QStringLiteral("General work");
    // An entry whose task has an id but no name.
    static inline const QString unnamedTask = QStringLiteral("Task");
};

} // namespace tallyfern
