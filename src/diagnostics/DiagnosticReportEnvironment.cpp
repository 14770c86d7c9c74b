#include "DiagnosticReportEnvironment.h"

#include "BundleInfo.h"

#include <QSysInfo>

namespace tallyfern {

DiagnosticReportEnvironment DiagnosticReportEnvironment::current()
{
    return {
        QSysInfo::prettyProductName() + QStringLiteral("; kernel ") + QSysInfo::kernelVersion(),
        QSysInfo::buildCpuArchitecture(),
        BundleInfo::compiledIn().diagnosticServiceHosts,
    };
}

} // namespace tallyfern
