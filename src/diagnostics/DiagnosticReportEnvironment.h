#pragma once

#include <QString>
#include <QStringList>

namespace tallyfern {

// The facts about this system and build that a support report states besides the history.
struct DiagnosticReportEnvironment {
    // The distribution's name and version with the kernel release.
    QString operatingSystem;
    // The processor architecture the program was built for.
    QString architecture;
    // The service's own hosts: only these appear by name in a server label.
    QStringList knownServiceHosts;

    // The running system and the compiled-in settings.
    static DiagnosticReportEnvironment current();

    friend bool operator==(const DiagnosticReportEnvironment&, const DiagnosticReportEnvironment&) = default;
};

} // namespace tallyfern
