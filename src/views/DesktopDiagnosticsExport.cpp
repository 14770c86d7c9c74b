/*
 * Shows the export's steps as dialogs awaited by coroutines: review and chooseSaveLocation each
 * create a dialog that deletes itself on close, record it in m_openDialog and await finished,
 * which opens it window-modal and resumes with its result code. captureShareAnchor must run before
 * offerShare for a menu to have a window. offerShare replaces any earlier menu with a new one. The
 * destructor deletes whatever dialog or menu is still alive.
 */
#include "DesktopDiagnosticsExport.h"

#include "CancellableWait.h"
#include "DiagnosticsReviewDialog.h"
#include "UrlOpener.h"

#include <QApplication>
#include <QClipboard>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QStandardPaths>
#include <QUrl>

#include <memory>

namespace tallyfern {

DesktopDiagnosticsExport::DesktopDiagnosticsExport(UrlOpener& urlOpener, QObject* parent)
    : QObject(parent)
    , m_urlOpener(urlOpener)
{ }

DesktopDiagnosticsExport::~DesktopDiagnosticsExport()
{
    // Deleting a dialog still open emits destroyed, which ends its wait with the result left at
    // Rejected.
    delete m_openDialog.data();
    delete m_shareMenu.data();
}

bool DesktopDiagnosticsExport::captureShareAnchor()
{
    m_anchor = QApplication::activeWindow();
    return m_anchor != nullptr;
}

QCoro::Task<int> DesktopDiagnosticsExport::finished(QDialog* dialog)
{
    // Shared with the handlers, which may run after this frame is gone.
    const auto result = std::make_shared<int>(QDialog::Rejected);
    CancellableWait wait { CancelToken() };
    const CancellableWait::Completer done = wait.completer();
    // The dialog is the context, so this handler runs only while the dialog exists.
    connect(dialog, &QDialog::finished, dialog, [result, done](int code) {
        *result = code;
        done.complete();
    });
    // No context object, so this handler still runs as the dialog is destroyed and the wait always
    // ends.
    connect(dialog, &QObject::destroyed, [done] { done.complete(); });
    dialog->open();
    co_await wait;
    co_return *result;
}

QCoro::Task<bool> DesktopDiagnosticsExport::review(QByteArray report)
{
    auto* dialog = new DiagnosticsReviewDialog(report, QApplication::activeWindow());
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    m_openDialog = dialog;
    // Nothing of this object is touched after the wait: it may be gone by then.
    const int code = co_await finished(dialog);
    co_return code == QDialog::Accepted;
}

QCoro::Task<std::optional<QString>> DesktopDiagnosticsExport::chooseSaveLocation(QString proposedName)
{
    auto* dialog = new QFileDialog(QApplication::activeWindow());
    dialog->setObjectName(QStringLiteral("diagnosticsSaveDialog"));
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(QStringLiteral("json"));
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Falls back to the home folder when the documents location is unknown or is not a folder on
    // disk.
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::HomeLocation);
    dialog->setDirectory(folder);
    dialog->selectFile(proposedName);
    m_openDialog = dialog;
    // The selection is read while the dialog still exists: it is deleted on a later turn.
    const auto chosen = std::make_shared<std::optional<QString>>();
    connect(dialog, &QFileDialog::fileSelected, dialog, [chosen](const QString& file) {
        // An empty selection leaves the result empty, so an accept without a file returns nothing.
        if (!file.isEmpty())
            *chosen = file;
    });
    const int code = co_await finished(dialog);
    if (code != QDialog::Accepted)
        co_return std::nullopt;
    co_return *chosen;
}

void DesktopDiagnosticsExport::offerShare(const QString& path)
{
    // The earlier menu is hidden now and deleted on a later turn, not at once.
    if (m_shareMenu) {
        m_shareMenu->hide();
        m_shareMenu->deleteLater();
    }
    // Without an anchor no menu is shown; the earlier one is gone either way.
    if (!m_anchor)
        return;
    auto* menu = new QMenu(m_anchor);
    menu->setObjectName(QStringLiteral("diagnosticsShareMenu"));
    const QString folder = QFileInfo(path).absolutePath();
    QAction* openFolder = menu->addAction(openFolderTitle);
    // The folder is computed once here and captured by value, as is the path for the copy action
    // below.
    connect(openFolder, &QAction::triggered, this, [this, folder] { m_urlOpener.open(QUrl::fromLocalFile(folder)); });
    QAction* copyPath = menu->addAction(copyPathTitle);
    connect(copyPath, &QAction::triggered, this, [path] { QGuiApplication::clipboard()->setText(path); });
    m_shareMenu = menu;
    // Below the window the export began in, as close to its bottom edge as the screen allows.
    menu->popup(m_anchor->mapToGlobal(QPoint(0, m_anchor->height())));
}

} // namespace tallyfern
