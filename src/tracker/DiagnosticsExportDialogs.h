#pragma once

#include <QByteArray>
#include <QCoroTask>
#include <QString>

#include <optional>

namespace tallyfern {

// The steps of the diagnostics export that need the user: reviewing the report, choosing where it
// is saved and offering the saved file for sharing. The model asks for them in the order below and
// checks between the dialogs whether the sign-in it started under still holds.
//
// Main thread only. A dialog step never runs an event loop of its own: its task ends on a later
// turn, when the user has answered (or the dialog went away, which counts as a cancel). An
// implementation outlives every model it is given to.
class DiagnosticsExportDialogs {
public:
    static inline const QString reviewMessageText = QStringLiteral("Review diagnostics before sharing");
    static inline const QString reviewInformativeText
        = QStringLiteral("Includes app details and up to seven days of local technical events. Customer notes, "
                         "request bodies and credentials are excluded. Nothing is uploaded automatically.");
    static inline const QString saveButtonTitle = QStringLiteral("Save diagnostics\u2026");
    static inline const QString cancelButtonTitle = QStringLiteral("Cancel");
    static inline const QString proposedFileName = QStringLiteral("tallyfern-diagnostics.json");

    virtual ~DiagnosticsExportDialogs() = default;

    // Remembers the window the share offer will appear at: the application's active window now.
    // False when there is none; the saved file is then not offered for sharing.
    virtual bool captureShareAnchor() = 0;
    // Shows `report`, exactly the bytes that will be saved, for review. True when the user chose
    // to save it; false for a cancel.
    virtual QCoro::Task<bool> review(QByteArray report) = 0;
    // Asks where to save, proposing the file name `proposedName`. The chosen local file path;
    // none when the user cancelled.
    virtual QCoro::Task<std::optional<QString>> chooseSaveLocation(QString proposedName) = 0;
    // Offers the saved file at `path` for sharing at the anchor captured last, without waiting for
    // a choice. The offer replaces (and releases) the previous one and otherwise stays until the
    // next offer or the end of this object.
    virtual void offerShare(const QString& path) = 0;
};

} // namespace tallyfern
