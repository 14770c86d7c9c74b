#pragma once

#include "DiagnosticsExportDialogs.h"

#include <QDialog>
#include <QMenu>
#include <QObject>
#include <QPointer>
#include <QWidget>

namespace tallyfern {

class UrlOpener;

// The diagnostics export's dialogs on the desktop: the review dialog and the file dialog open
// window-modal over the application's active window without an event loop of their own, and the
// share offer is a small menu at the window that was active when the export began: open the
// folder that holds the file (through `urlOpener`, as a local file address) or copy the file's
// path. No path ever passes through a shell. Main thread only.
class DesktopDiagnosticsExport final : public QObject, public DiagnosticsExportDialogs {
    Q_OBJECT

public:
    static inline const QString openFolderTitle = QStringLiteral("Open Containing Folder");
    static inline const QString copyPathTitle = QStringLiteral("Copy Path");

    // `urlOpener` outlives this object.
    explicit DesktopDiagnosticsExport(UrlOpener& urlOpener, QObject* parent = nullptr);
    // Closes a dialog still shown (its step ends as a cancel) and releases the share offer.
    ~DesktopDiagnosticsExport() override;

    bool captureShareAnchor() override;
    QCoro::Task<bool> review(QByteArray report) override;
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString proposedName) override;
    void offerShare(const QString& path) override;

    // The share offer of the last export while it lives; none before the first.
    QMenu* shareMenu() const { return m_shareMenu; }

private:
    // Opens `dialog` window-modal and ends with its result once it has finished; a dialog that
    // goes away without finishing counts as rejected.
    static QCoro::Task<int> finished(QDialog* dialog);

    UrlOpener& m_urlOpener;
    QPointer<QWidget> m_anchor;
    QPointer<QMenu> m_shareMenu;
    QPointer<QDialog> m_openDialog;
};

} // namespace tallyfern
