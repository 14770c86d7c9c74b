/*
 * Tests how the model exports offline diagnostic details through a fake set of dialogs. The model
 * builds a report, hands it to review, asks where to save it, writes the file and may offer it for
 * sharing. FakeExportDialogs records every call and can run a hook while a dialog is open, so a
 * test can sign out, start a new sign-in or destroy the model partway through an export. The
 * fixture gives the model the fixture's own dialogs and creates a "chosen" folder in SetUp. Tests
 * read the saved file back and compare it byte for byte with the report that review saw.
 */
#include "TrackerAppModel.h"

#include "APIError.h"
#include "DiagnosticHistory.h"
#include "DiagnosticsExportDialogs.h"
#include "RunTask.h"
#include "TimeTrackerDateCodec.h"
#include "TrackerAppModelProbe.h"
#include "TrackerAppModelTestBed.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <vector>

using namespace tallyfern;

namespace {

using Probe = TrackerAppModelProbe;

// The user's side of the export: answers as set, and runs `duringReview` / `duringSave` while
// the dialog is "shown", before it answers.
class FakeExportDialogs final : public DiagnosticsExportDialogs {
public:
    // Counts each call so tests can check that the model asks for an anchor only when sharing; the
    // value returned at that moment decides whether the file is offered.
    bool captureShareAnchor() override
    {
        ++anchorCaptures;
        return hasAnchor;
    }

    // The report is recorded before the hook runs, so an export that is ended inside the hook
    // still leaves exactly one reviewed report; returning `saves` as false plays the user
    // cancelling before the save dialog.
    QCoro::Task<bool> review(QByteArray report) override
    {
        reviewed.push_back(report);
        if (duringReview)
            duringReview();
        co_return saves;
    }

    // An empty `location` plays a cancelled save dialog, so the model must write nothing and offer
    // nothing.
    QCoro::Task<std::optional<QString>> chooseSaveLocation(QString proposedName) override
    {
        proposedNames.push_back(proposedName);
        if (duringSave)
            duringSave();
        co_return location;
    }

    void offerShare(const QString& path) override { offered.push_back(path); }

    bool hasAnchor = true;
    bool saves = true;
    // Set to exportPath() in SetUp and again after each reset in a table loop; tests that check
    // failed writes point it at paths that cannot be written.
    std::optional<QString> location;
    std::function<void()> duringReview;
    std::function<void()> duringSave;

    int anchorCaptures = 0;
    std::vector<QByteArray> reviewed;
    std::vector<QString> proposedNames;
    std::vector<QString> offered;
};

const QString kEarlierError = QStringLiteral("An earlier message.");

class TrackerAppModelExportTest : public TrackerAppModelTestBed {
protected:
    // build() with the fake dialogs given to the model.
    void buildWithDialogs()
    {
        // The token store must hold `savedSession` before AuthManager is built; with no saved
        // session the model starts signed out.
        tokenStore.saved = savedSession;
        auth = std::make_unique<AuthManager>(
            OAuthConfiguration(server, QStringLiteral("fernbrook.example")), tokenStore, authorizationClient, clock);
        TrackerComposition::Choices built = dependencies();
        // Only the address of the fixture's dialogs is passed, so replacing `dialogs` inside a
        // case loop changes what the running model talks to without rebuilding it.
        built.services.exportDialogs = &dialogs;
        adopt(std::make_unique<TrackerComposition>(std::move(built)));
    }

    // runTask drives the export coroutine to completion; `share` defaults to true, so most tests
    // also take the offer path.
    void exportDetails(bool share = true) { runTask(model->exportOfflineDetails(share)); }

    QString exportPath() const { return directory.filePath(QStringLiteral("chosen/tallyfern-diagnostics.json")); }

    QByteArray saved() const
    {
        QFile file(exportPath());
        // A missing file reads as an empty array, so comparing it with a non-empty reviewed report
        // fails whenever nothing was written.
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The history of the last reviewed report.
    QJsonArray reviewedHistory() const
    {
        // Needs at least one reviewed report; every caller first asserts that reviewed has size
        // one.
        return QJsonDocument::fromJson(dialogs.reviewed.back()).object().value(QStringLiteral("history")).toArray();
    }

    // Returns true if any event in the history has this status; 418 is used as a marker that no
    // other event carries.
    static bool holdsStatus(const QJsonArray& history, qint64 status)
    {
        for (const QJsonValue& event : history)
            if (event.toObject().value(QStringLiteral("status")).toInteger() == status)
                return true;
        return false;
    }

    // A failure of the test session's owner that only that owner's report holds.
    void recordOwnersFailure()
    {
        // The failure is filed under the storage owner of a session for the current time, so it
        // appears only in a report made for that signed-in owner.
        const APIError teapot = APIError::server(418, QStringLiteral("Short and stout"));
        TrackerAppModelProbe::diagnosticHistory(*model)->network(trackerTestSession(clock.now()).storageOwnerID(),
            QStringLiteral("/api/v1/time/state"), 418, &teapot, std::nullopt, std::nullopt, false);
    }

    void SetUp() override
    {
        TrackerAppModelTestBed::SetUp();
        // The default export path lives in this folder, so a successful write needs it to exist
        // beforehand.
        ASSERT_TRUE(QDir(directory.path()).mkpath(QStringLiteral("chosen")));
        dialogs.location = exportPath();
    }

    FakeExportDialogs dialogs;
};

} // namespace

TEST_F(TrackerAppModelExportTest, SavesTheReviewedReportOfTheOwnerByteForByteAndOffersIt)
{
    // A session that expires in an hour keeps the user signed in for the whole test.
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    buildWithDialogs();
    settle();
    recordOwnersFailure();
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
    TrackerAppModelProbe::writer(*model).setOfflineEvents({ OfflineEvent { .id = QStringLiteral("E1"),
        .kind = QStringLiteral("start"),
        .at = clock.now(),
        .entryId = QStringLiteral("entry-1") } });
    const IdlePrompt prompt(FakeUuidSource::nth(90), QStringLiteral("entry-1"), 600, clock.now());
    // The same prompt is saved twice and the report counts 2, so duplicates are counted rather
    // than merged.
    TrackerAppModelProbe::writer(*model).setSavedIdlePrompts({ prompt, prompt });

    exportDetails();

    ASSERT_EQ(dialogs.reviewed.size(), 1u);
    const QByteArray shown = dialogs.reviewed.front();
    EXPECT_EQ(saved(), shown);
    const QJsonObject report = QJsonDocument::fromJson(shown).object();
    EXPECT_EQ(report.value(QStringLiteral("pendingActions")).toInteger(), 1);
    EXPECT_EQ(report.value(QStringLiteral("pendingIdleReviews")).toInteger(), 2);
    EXPECT_EQ(report.value(QStringLiteral("generatedAt")).toString(), TimeTrackerDateCodec::encode(clock.now()));
    EXPECT_TRUE(holdsStatus(reviewedHistory(), 418));
    // Pretty-printed with the keys in sorted order, "appVersion" first.
    EXPECT_TRUE(shown.startsWith("{\n    \"appVersion\": ")) << shown.left(40).toStdString();
    EXPECT_LT(shown.indexOf("\"pendingActions\""), shown.indexOf("\"pendingIdleReviews\""));
    EXPECT_EQ(dialogs.proposedNames, std::vector<QString> { QStringLiteral("tallyfern-diagnostics.json") });
    EXPECT_EQ(dialogs.offered, std::vector<QString> { exportPath() });
    // A successful export leaves an earlier message in place instead of clearing it.
    EXPECT_EQ(model->state().lastError, kEarlierError);
}

TEST_F(TrackerAppModelExportTest, ASignedOutUserExportsWithoutAnyOwnersEvents)
{
    // With no saved session the model is signed out, so the owner's 418 failure must stay out of
    // the report.
    buildWithDialogs();
    settle();
    recordOwnersFailure();

    exportDetails();

    ASSERT_EQ(dialogs.reviewed.size(), 1u);
    EXPECT_FALSE(holdsStatus(reviewedHistory(), 418));
    EXPECT_EQ(saved(), dialogs.reviewed.front());
}

TEST_F(TrackerAppModelExportTest, AModelWithoutAHistoryExportsAnEmptyOne)
{
    // The custom API gives a model with no diagnostic history; the report still carries an empty
    // history and raises no error.
    useCustomAPI = true;
    buildWithDialogs();
    ASSERT_EQ(TrackerAppModelProbe::diagnosticHistory(*model), nullptr);

    exportDetails();

    ASSERT_EQ(dialogs.reviewed.size(), 1u);
    EXPECT_TRUE(reviewedHistory().isEmpty());
    EXPECT_EQ(saved(), dialogs.reviewed.front());
    EXPECT_EQ(model->state().lastError, std::nullopt);
}

TEST_F(TrackerAppModelExportTest, ACancelOrAChangeOfSignInDuringADialogEndsTheExportSilently)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        // The number of save dialogs the case reaches: 0 when it ends at review, 1 when it ends at
        // the save dialog.
        size_t saveDialogs;
    };
    const auto signOut = [this] { Probe::setAuthState(*model, AuthState::signedOut()); };
    // Invalidating async responses stands for a new sign-in that makes any answer still on its way
    // stale.
    const auto newSignIn = [this] { Probe::invalidateAsyncResponses(*model); };
    const std::vector<Case> cases {
        { "review cancelled", [this] { dialogs.saves = false; }, 0 },
        { "save cancelled", [this] { dialogs.location.reset(); }, 1 },
        { "signed out during the review", [&] { dialogs.duringReview = signOut; }, 0 },
        { "new sign-in during the review", [&] { dialogs.duringReview = newSignIn; }, 0 },
        { "signed out during the save", [&] { dialogs.duringSave = signOut; }, 1 },
        { "new sign-in during the save", [&] { dialogs.duringSave = newSignIn; }, 1 },
    };
    savedSession = trackerTestSession(clock.now().addSeconds(qint64(3600)));
    buildWithDialogs();
    settle();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = FakeExportDialogs {};
        dialogs.location = exportPath();
        // Signs in again for every case, because an earlier case may have signed out.
        Probe::setAuthState(*model, AuthState::signedIn(*savedSession));
        // The earlier message must still be there afterwards, which shows each case ended without
        // reporting anything.
        TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);
        c.arrange();

        exportDetails();

        EXPECT_EQ(dialogs.reviewed.size(), 1u);
        EXPECT_EQ(dialogs.proposedNames.size(), c.saveDialogs);
        EXPECT_FALSE(QFile::exists(exportPath()));
        EXPECT_TRUE(dialogs.offered.empty());
        EXPECT_EQ(model->state().lastError, kEarlierError);
    }
}

TEST_F(TrackerAppModelExportTest, AFileThatCannotBeWrittenIsReportedAndNotOffered)
{
    struct Case {
        const char* name;
        QString path;
        QString folder;
    };
    const QString missing = directory.filePath(QStringLiteral("missing"));
    const QString chosen = directory.filePath(QStringLiteral("chosen"));
    const std::vector<Case> cases {
        { "folder missing", missing + QStringLiteral("/tallyfern-diagnostics.json"), missing },
        { "a folder in the way", chosen, directory.path() },
    };
    buildWithDialogs();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dialogs = FakeExportDialogs {};
        dialogs.location = c.path;

        exportDetails();

        // Only the start and end of the message are checked, since the system's reason inside the
        // parentheses varies. For the "a folder in the way" case the path is "<dir>/chosen",
        // giving file name "chosen" in folder "<dir>".
        const QString expected = QStringLiteral("Could not export diagnostics: The file \u201c%1\u201d could not be "
                                                "saved in the folder \u201c%2\u201d (")
                                     .arg(QFileInfo(c.path).fileName(), c.folder);
        ASSERT_TRUE(model->state().lastError);
        EXPECT_TRUE(model->state().lastError->startsWith(expected)) << model->state().lastError->toStdString();
        EXPECT_TRUE(model->state().lastError->endsWith(QStringLiteral(").")));
        EXPECT_TRUE(dialogs.offered.empty());
        // The failed write must not create the missing folder or disturb the existing "chosen"
        // directory.
        EXPECT_FALSE(QFileInfo(missing).exists());
        EXPECT_TRUE(QFileInfo(chosen).isDir());
    }
}

TEST_F(TrackerAppModelExportTest, TheFileIsOfferedOnlyForAShareWithAWindowToShowItAt)
{
    struct Case {
        bool share;
        bool hasAnchor;
        int anchorCaptures;
        bool offered;
    };
    buildWithDialogs();
    // Sharing with an anchor captures it once and offers the file; sharing without an anchor
    // captures it but offers nothing; not sharing never asks for an anchor.
    for (const Case c :
        { Case { true, true, 1, true }, Case { true, false, 1, false }, Case { false, true, 0, false } }) {
        SCOPED_TRACE(testing::Message() << "share " << c.share << ", anchor " << c.hasAnchor);
        dialogs = FakeExportDialogs {};
        dialogs.location = exportPath();
        dialogs.hasAnchor = c.hasAnchor;
        // An anchor that appears during the review does not count.
        dialogs.duringReview = [this] { dialogs.hasAnchor = true; };

        exportDetails(c.share);

        EXPECT_EQ(dialogs.anchorCaptures, c.anchorCaptures);
        EXPECT_EQ(dialogs.offered.empty(), !c.offered);
        EXPECT_EQ(saved(), dialogs.reviewed.front());
        // Deleting the file between cases makes saved() reflect only the next case's write.
        QFile::remove(exportPath());
    }
}

TEST_F(TrackerAppModelExportTest, TheModelGoneDuringTheReviewEndsTheExport)
{
    buildWithDialogs();
    // Destroying the model while review is open must stop the export before the save dialog opens.
    dialogs.duringReview = [this] { model.reset(); };

    exportDetails();

    EXPECT_TRUE(dialogs.proposedNames.empty());
    EXPECT_FALSE(QFile::exists(exportPath()));
}

TEST_F(TrackerAppModelExportTest, WithoutDialogsNothingIsExported)
{
    // build() gives the model no export dialogs, so an export writes nothing and leaves the
    // earlier message unchanged.
    build();
    TrackerAppModelProbe::writer(*model).setLastError(kEarlierError);

    exportDetails();

    EXPECT_FALSE(QFile::exists(exportPath()));
    EXPECT_EQ(model->state().lastError, kEarlierError);
}
