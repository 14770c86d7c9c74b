#include "DiagnosticsExport.h"

#include "BundleInfo.h"
#include "DiagnosticHistory.h"
#include "DiagnosticsExportDialogs.h"
#include "FailureDescription.h"
#include "JsonCoders.h"
#include "ServerConfiguration.h"
#include "SessionContext.h"
#include "TrackerStateWriter.h"

#include <QFileInfo>
#include <QPointer>
#include <QSaveFile>

#include <memory>
#include <optional>

namespace tallyfern {

namespace {

const QString exportFailedPrefix = QStringLiteral("Could not export diagnostics: ");

// Replaces the file at `path` with `bytes` as a whole or not at all: a half-written report never
// takes the place of anything. None on success, else why the file could not be saved.
std::optional<QString> saveAtomically(const QString& path, const QByteArray& bytes)
{
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return std::nullopt;
    const QString reason = file.errorString();
    file.cancelWriting();
    const QFileInfo info(path);
    return QStringLiteral("The file \u201c%1\u201d could not be saved in the folder \u201c%2\u201d (%3).")
        .arg(info.fileName(), info.absolutePath(), reason);
}

} // namespace

DiagnosticsExport::DiagnosticsExport(TrackerStateWriter& writer, SessionContext& context, Services services)
    : m_writer(writer)
    , m_context(context)
    , m_services(std::move(services))
{ }

QCoro::Task<void> DiagnosticsExport::exportOfflineDetails(bool share)
{
    if (!m_services.dialogs)
        co_return;
    // The dialogs outlive the model; the model, and this export with it, may go while a dialog is
    // shown.
    DiagnosticsExportDialogs& dialogs = *m_services.dialogs;
    const ResponseContext context = m_context.responseContext();
    const bool offersShare = share && dialogs.captureShareAnchor();

    QByteArray json;
    try {
        // Without a history of its own the model reports from an empty one kept in memory.
        std::shared_ptr<DiagnosticHistory> history = m_services.history;
        if (!history)
            history = std::make_shared<DiagnosticHistory>(std::nullopt, DiagnosticHistory::applicationMaxEvents,
                DiagnosticHistory::applicationMaxBytes, DiagnosticHistory::applicationRetention, m_services.clock);
        const DiagnosticReport report = history->report(context.ownerUserID, m_services.serverConfiguration.baseURL(),
            qint64(m_writer.state().offlineEvents.size()), qint64(m_writer.state().savedIdlePrompts.size()),
            ApplicationBundle::main());
        // Pretty-printed; the writer puts keys in sorted order.
        JsonEncoder encoder = JsonEncoder::timeTracker();
        encoder.prettyPrinted = true;
        json = encoder.encode(report);
    } catch (...) {
        m_writer.setLastError(exportFailedPrefix + failureDescription(std::current_exception()));
        co_return;
    }

    const QPointer<DiagnosticsExport> self(this);
    const bool save = co_await dialogs.review(json);
    if (!self || !save || !m_context.isCurrent(context))
        co_return;

    const QString proposedName = DiagnosticsExportDialogs::proposedFileName;
    const std::optional<QString> path = co_await dialogs.chooseSaveLocation(proposedName);
    if (!self || !path || path->isEmpty() || !m_context.isCurrent(context))
        co_return;

    if (const std::optional<QString> failure = saveAtomically(*path, json)) {
        m_writer.setLastError(exportFailedPrefix + *failure);
        co_return;
    }
    if (offersShare)
        dialogs.offerShare(*path);
}

} // namespace tallyfern
