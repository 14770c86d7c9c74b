#include "DesktopDiagnosticsExport.h"

#include "../tracker/TrackerAppModelTestBed.h"
#include "DiagnosticsReviewDialog.h"
#include "RecordingUrlOpener.h"
#include "StartedTask.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

#include <gtest/gtest.h>

using namespace tallyfern;

namespace {

template <class T> T* shownWindow(const QString& objectName = {})
{
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* window = qobject_cast<T*>(widget);
        if (window && window->isVisible() && (objectName.isEmpty() || window->objectName() == objectName))
            return window;
    }
    return nullptr;
}

QPushButton* buttonTitled(QWidget& dialog, const QString& title)
{
    for (QPushButton* button : dialog.findChildren<QPushButton*>())
        if (button->text() == title)
            return button;
    return nullptr;
}

QAction* actionTitled(QMenu& menu, const QString& title)
{
    for (QAction* action : menu.actions())
        if (action->text() == title)
            return action;
    return nullptr;
}

// Names `path` in the save dialog's file name field, as a user typing a full path does, and
// accepts the dialog once it answers exactly that file. selectFile() is no use here: the dialog
// leaves the field alone while it has the focus, which it gains at a moment of its own, and the
// folder it shows loads on another thread. An existing file would make the dialog ask about
// overwriting in an event loop of its own, which nothing here answers.
bool acceptSaveDialogWith(QFileDialog& dialog, const QString& path)
{
    auto* nameField = dialog.findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    EXPECT_NE(nameField, nullptr);
    EXPECT_FALSE(QFileInfo::exists(path));
    if (!nameField || QFileInfo::exists(path))
        return false;
    const QStringList wanted { path };
    // Typed again should anything replace it meanwhile; the check and the acceptance happen in
    // one turn of the event loop, so the dialog cannot change its answer in between.
    const bool named = processEventsUntil([&] {
        if (nameField->text() != path)
            nameField->setText(path);
        return dialog.selectedFiles() == wanted;
    });
    EXPECT_TRUE(named) << dialog.selectedFiles().join(u' ').toStdString();
    if (!named)
        return false;
    static_cast<QDialog&>(dialog).accept();
    return true;
}

// For people to look at: the window as drawn, beside the test binary.
void saveScreenshot(QWidget& window, const QString& name)
{
    const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots"));
    folder.mkpath(QStringLiteral("."));
    window.grab().save(folder.filePath(name + QStringLiteral(".png")));
}

// The file dialog reads and keeps its folders and layout in Qt's own settings of the user; while
// this lives, those are in a folder of its own, not in the configuration of whoever runs the tests.
class ScopedUserSettingsFolder {
public:
    ScopedUserSettingsFolder()
    {
        for (const QSettings::Format format : formats) {
            const QSettings probe(format, QSettings::UserScope, QStringLiteral("probe"), QString());
            m_originalPaths << QFileInfo(probe.fileName()).absolutePath();
            QSettings::setPath(format, QSettings::UserScope, m_folder.path());
        }
    }
    ~ScopedUserSettingsFolder()
    {
        for (qsizetype i = 0; i < formats.size(); ++i)
            QSettings::setPath(formats[i], QSettings::UserScope, m_originalPaths[i]);
    }
    ScopedUserSettingsFolder(const ScopedUserSettingsFolder&) = delete;
    ScopedUserSettingsFolder& operator=(const ScopedUserSettingsFolder&) = delete;

private:
    // The dialog's own (native) and INI files have separate folders.
    static inline const QList<QSettings::Format> formats { QSettings::NativeFormat, QSettings::IniFormat };
    QTemporaryDir m_folder;
    QStringList m_originalPaths;
};

// A model with the desktop's export dialogs, over an active window the export starts from.
class DesktopDiagnosticsExportTest : public TrackerAppModelTestBed {
protected:
    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // The widget dialogs, whatever the desktop offers, so that the test can fill them in.
        QApplication::setAttribute(Qt::AA_DontUseNativeDialogs);
        anchor.resize(320, 200);
        anchor.show();
        anchor.activateWindow();
        ASSERT_TRUE(processEventsUntil([this] { return QApplication::activeWindow() == &anchor; }));
    }

    void buildWithDialogs()
    {
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices built = dependencies();
        built.services.exportDialogs = &dialogs;
        adopt(std::make_unique<TrackerComposition>(std::move(built)));
    }

    DiagnosticsReviewDialog* awaitReview()
    {
        DiagnosticsReviewDialog* review = nullptr;
        EXPECT_TRUE(processEventsUntil([&] { return (review = shownWindow<DiagnosticsReviewDialog>()) != nullptr; }));
        return review;
    }

    QFileDialog* awaitSaveDialog()
    {
        QFileDialog* dialog = nullptr;
        EXPECT_TRUE(processEventsUntil(
            [&] { return (dialog = shownWindow<QFileDialog>(QStringLiteral("diagnosticsSaveDialog"))) != nullptr; }));
        return dialog;
    }

    // Runs an export through both dialogs, saving to `path`; the text the review showed.
    QString exportTo(const QString& path)
    {
        StartedTask<void> running(model->exportOfflineDetails(true));
        DiagnosticsReviewDialog* review = awaitReview();
        if (!review)
            return {};
        const QString shown = review->reportText();
        buttonTitled(*review, DiagnosticsExportDialogs::saveButtonTitle)->click();
        QFileDialog* save = awaitSaveDialog();
        if (!save)
            return {};
        if (!acceptSaveDialogWith(*save, path))
            return {};
        EXPECT_TRUE(processEventsUntil([&] { return running.done(); }));
        return shown;
    }

    static QByteArray contents(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QString savePath(const QString& name) const { return directory.filePath(name); }

    // First, so that it outlasts the dialogs, which the anchor and `dialogs` take with them.
    ScopedUserSettingsFolder userSettings;
    QWidget anchor;
    RecordingUrlOpener opener;
    DesktopDiagnosticsExport dialogs { opener };
};

} // namespace

TEST_F(DesktopDiagnosticsExportTest, SavesExactlyTheReportTheReviewShowsAndOffersTheFile)
{
    buildWithDialogs();
    const QString path = savePath(QStringLiteral("support.json"));
    StartedTask<void> running(model->exportOfflineDetails(true));

    DiagnosticsReviewDialog* review = awaitReview();
    ASSERT_NE(review, nullptr);
    EXPECT_EQ(review->parentWidget(), &anchor);
    EXPECT_TRUE(review->isModal());
    QStringList labels;
    for (const QLabel* label : review->findChildren<QLabel*>()) {
        labels << label->text();
        EXPECT_EQ(label->textFormat(), Qt::PlainText);
    }
    EXPECT_TRUE(labels.contains(DiagnosticsExportDialogs::reviewMessageText));
    EXPECT_TRUE(labels.contains(DiagnosticsExportDialogs::reviewInformativeText));
    EXPECT_TRUE(review->reportView()->isReadOnly());
    EXPECT_TRUE(QFontInfo(review->reportView()->font()).fixedPitch());
    EXPECT_EQ(review->reportView()->size(), QSize(560, 300));
    QPushButton* save = buttonTitled(*review, DiagnosticsExportDialogs::saveButtonTitle);
    ASSERT_NE(save, nullptr);
    EXPECT_TRUE(save->isDefault());
    EXPECT_NE(buttonTitled(*review, DiagnosticsExportDialogs::cancelButtonTitle), nullptr);
    const QString shown = review->reportText();
    EXPECT_TRUE(shown.startsWith(QStringLiteral("{\n    \"appVersion\": ")));
    saveScreenshot(*review, QStringLiteral("diagnostics-review"));

    save->click();
    QFileDialog* saveDialog = awaitSaveDialog();
    ASSERT_NE(saveDialog, nullptr);
    EXPECT_EQ(QFileInfo(saveDialog->selectedFiles().value(0)).fileName(), QStringLiteral("tallyfern-diagnostics.json"));
    EXPECT_EQ(saveDialog->acceptMode(), QFileDialog::AcceptSave);
    ASSERT_TRUE(acceptSaveDialogWith(*saveDialog, path));
    ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));

    EXPECT_EQ(contents(path), shown.toUtf8());
    EXPECT_EQ(model->state().lastError, std::nullopt);
    QMenu* share = dialogs.shareMenu();
    ASSERT_NE(share, nullptr);
    EXPECT_TRUE(processEventsUntil([&] { return share->isVisible(); }));
    QAction* copy = actionTitled(*share, DesktopDiagnosticsExport::copyPathTitle);
    QAction* open = actionTitled(*share, DesktopDiagnosticsExport::openFolderTitle);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(open, nullptr);
    copy->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), path);
    open->trigger();
    EXPECT_EQ(opener.opened, std::vector<QUrl> { QUrl::fromLocalFile(directory.path()) });
    share->hide();
}

TEST_F(DesktopDiagnosticsExportTest, ASecondExportReplacesTheFirstShareOffer)
{
    buildWithDialogs();
    const QString first = savePath(QStringLiteral("first.json"));
    const QString second = savePath(QStringLiteral("second.json"));

    const QString firstShown = exportTo(first);
    EXPECT_EQ(contents(first), firstShown.toUtf8());
    const QPointer<QMenu> firstOffer = dialogs.shareMenu();
    ASSERT_TRUE(firstOffer);
    firstOffer->hide();
    anchor.activateWindow();
    ASSERT_TRUE(processEventsUntil([this] { return QApplication::activeWindow() == &anchor; }));
    const QString secondShown = exportTo(second);
    EXPECT_EQ(contents(second), secondShown.toUtf8());

    EXPECT_TRUE(processEventsUntil([&] { return firstOffer.isNull(); }));
    ASSERT_NE(dialogs.shareMenu(), nullptr);
    actionTitled(*dialogs.shareMenu(), DesktopDiagnosticsExport::copyPathTitle)->trigger();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), second);
    dialogs.shareMenu()->hide();
}

TEST_F(DesktopDiagnosticsExportTest, CancellingTheReviewOrTheFileDialogSavesNothing)
{
    buildWithDialogs();
    for (const bool atReview : { true, false }) {
        SCOPED_TRACE(atReview ? "review" : "file dialog");
        StartedTask<void> running(model->exportOfflineDetails(true));
        DiagnosticsReviewDialog* review = awaitReview();
        ASSERT_NE(review, nullptr);
        if (atReview) {
            buttonTitled(*review, DiagnosticsExportDialogs::cancelButtonTitle)->click();
        } else {
            buttonTitled(*review, DiagnosticsExportDialogs::saveButtonTitle)->click();
            QFileDialog* save = awaitSaveDialog();
            ASSERT_NE(save, nullptr);
            save->reject();
        }
        ASSERT_TRUE(processEventsUntil([&] { return running.done(); }));
        EXPECT_EQ(shownWindow<QFileDialog>(), nullptr);
        EXPECT_EQ(dialogs.shareMenu(), nullptr);
        EXPECT_TRUE(QDir(directory.path()).entryList({ QStringLiteral("*.json") }).isEmpty());
    }
}

TEST_F(DesktopDiagnosticsExportTest, TheReviewShowsInvalidBytesReplacedAndMarkupAsText)
{
    const QByteArray report("{\n    \"server\": \"<b>bold</b> \xff\"\n}\n");

    const DiagnosticsReviewDialog review(report);

    EXPECT_EQ(review.reportText(), QStringLiteral("{\n    \"server\": \"<b>bold</b> \uFFFD\"\n}\n"));
}

TEST_F(DesktopDiagnosticsExportTest, DialogsThatGoAwayCountAsCancelled)
{
    auto owned = std::make_unique<DesktopDiagnosticsExport>(opener);
    StartedTask<bool> reviewing(owned->review(QByteArray("{}")));
    ASSERT_NE(awaitReview(), nullptr);

    owned.reset();

    ASSERT_TRUE(processEventsUntil([&] { return reviewing.done(); }));
    EXPECT_FALSE(reviewing.result());
    EXPECT_EQ(shownWindow<DiagnosticsReviewDialog>(), nullptr);
}

TEST_F(DesktopDiagnosticsExportTest, WithoutAnActiveWindowThereIsNoShareOffer)
{
    anchor.hide();
    ASSERT_TRUE(processEventsUntil([] { return QApplication::activeWindow() == nullptr; }));

    EXPECT_FALSE(dialogs.captureShareAnchor());
    dialogs.offerShare(savePath(QStringLiteral("support.json")));

    EXPECT_EQ(dialogs.shareMenu(), nullptr);
}
