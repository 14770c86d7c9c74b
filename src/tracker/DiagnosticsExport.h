#pragma once

#include <QCoroTask>
#include <QObject>

#include <memory>

namespace tallyfern {

class Clock;
class DiagnosticHistory;
class DiagnosticsExportDialogs;
class ServerConfiguration;
class SessionContext;
class TrackerStateWriter;

// The application model's diagnostics export: the support report from the diagnostic history,
// reviewed by the user, saved where the user chooses and then offered for sharing. Nothing leaves
// the machine by itself. Main thread only.
class DiagnosticsExport : public QObject {
public:
    struct Services {
        // The steps that need the user; none exports nothing.
        DiagnosticsExportDialogs* dialogs = nullptr;
        // The model's history, shared with the HTTP client; none reports from an empty one.
        std::shared_ptr<DiagnosticHistory> history;
        const ServerConfiguration& serverConfiguration;
        const Clock& clock;
    };

    // `writer` and `context` are the model's and outlive this object, as do the services.
    DiagnosticsExport(TrackerStateWriter& writer, SessionContext& context, Services services);

    // Builds the support report, lets the user review it, saves it where the user chooses and then
    // offers the file for sharing when `share` holds and there is a window to offer it at. A
    // failure shows in `lastError`; a cancel, or a change of sign-in while a dialog is shown, ends
    // the export without a word.
    QCoro::Task<void> exportOfflineDetails(bool share);

private:
    friend struct TrackerAppModelProbe;

    TrackerStateWriter& m_writer;
    SessionContext& m_context;
    const Services m_services;
};

} // namespace tallyfern
