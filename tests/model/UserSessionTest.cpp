#include "UserSession.h"
#include "AuthState.h"
#include "JsonCoders.h"
#include "ServerConfiguration.h"

#include <QDebug>
#include <QJsonDocument>

#include <gtest/gtest.h>

#include <ostream>

namespace tallyfern {
namespace {
template <class T> std::string debugText(const T& value)
{
    QString text;
    QDebug(&text) << value;
    return text.toStdString();
}
} // namespace

void PrintTo(const UserSession& session, std::ostream* out)
{
    *out << debugText(session);
}
void PrintTo(const AuthState& state, std::ostream* out)
{
    *out << debugText(state);
}
} // namespace tallyfern

using namespace tallyfern;

namespace {

const Instant kExpiry = Instant::fromUnix(1'709'631'000, 123'000'000);

UserSession session(std::optional<QString> workspaceID = std::nullopt, std::optional<bool> legacy = std::nullopt,
    QString userID = QStringLiteral("u42"))
{
    return UserSession { userID, QStringLiteral("ada@example.com"), QStringLiteral("Ada"),
        QStringLiteral("secret-token"), kExpiry, legacy, workspaceID,
        workspaceID ? std::optional<QString>(QStringLiteral("Studio")) : std::nullopt };
}

QJsonObject encoded(const UserSession& value)
{
    return JsonEncoder::timeTracker().encodeValue(value).toObject();
}

UserSession decoded(const QByteArray& json)
{
    return JsonDecoder::timeTracker().decode<UserSession>(json);
}

} // namespace

TEST(UserSession, OwnerKeyCountsUtf8BytesOfBothIdentifiers)
{
    struct Case {
        std::optional<QString> workspaceID;
        std::optional<bool> legacy;
        QString userID;
        QString owner;
    };
    const std::vector<Case> cases = {
        { std::nullopt, std::nullopt, QStringLiteral("u42"), QStringLiteral("u42") },
        { std::nullopt, false, QStringLiteral("u42"), QStringLiteral("u42") },
        { QStringLiteral("abc"), true, QStringLiteral("u42"), QStringLiteral("u42") },
        { QStringLiteral("abc"), std::nullopt, QStringLiteral("u42"), QStringLiteral("workspace:v1:3:abc:3:u42") },
        { QStringLiteral("abc"), false, QStringLiteral("u42"), QStringLiteral("workspace:v1:3:abc:3:u42") },
        { QStringLiteral("é"), std::nullopt, QStringLiteral("u42"), QStringLiteral("workspace:v1:2:é:3:u42") },
        { QStringLiteral("w"), std::nullopt, QStringLiteral("ü😀"), QStringLiteral("workspace:v1:1:w:6:ü😀") },
        { QStringLiteral(" \t"), std::nullopt, QStringLiteral("u42"), QStringLiteral("workspace:v1:2: \t:3:u42") },
        { QString(), std::nullopt, QStringLiteral("u42"), QStringLiteral("workspace:v1:0::3:u42") },
        { QStringLiteral("a:b"), std::nullopt, QStringLiteral("c"), QStringLiteral("workspace:v1:3:a:b:1:c") },
        { QStringLiteral("a"), std::nullopt, QStringLiteral("b:c"), QStringLiteral("workspace:v1:1:a:3:b:c") },
        { QStringLiteral("%1"), std::nullopt, QStringLiteral("%2"), QStringLiteral("workspace:v1:2:%1:2:%2") },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.owner.toStdString());
        EXPECT_EQ(session(c.workspaceID, c.legacy, c.userID).storageOwnerID(), c.owner);
    }
}

TEST(UserSession, HasWorkspaceOnlyWithANonBlankIdentifier)
{
    EXPECT_FALSE(session().hasWorkspace());
    EXPECT_FALSE(session(QString()).hasWorkspace());
    EXPECT_FALSE(session(QStringLiteral(" \n\t\u3000")).hasWorkspace());
    EXPECT_TRUE(session(QStringLiteral(" w ")).hasWorkspace());
}

TEST(UserSession, OfflineOwnerNamesTheServer)
{
    const ServerDeployment deployment {
        .productionHost = QStringLiteral("time.fernwork.example"),
        .secondPublicHost = QStringLiteral("public.fernwork.example"),
        .stagingHost = QStringLiteral("preview.fernwork.example"),
        .productionAppIdentifier = QStringLiteral("example.fernwork.Time"),
        .stagingAppIdentifier = QStringLiteral("example.fernwork.Time.preview"),
    };
    const ServerConfiguration staging(QStringLiteral("https://PREVIEW.fernwork.example/"), false, deployment);
    EXPECT_EQ(session().offlineStorageOwner(staging), QStringLiteral("https://preview.fernwork.example|u42"));
    EXPECT_EQ(session(QStringLiteral("abc")).offlineStorageOwner(ServerConfiguration::production(deployment)),
        QStringLiteral("https://time.fernwork.example|workspace:v1:3:abc:3:u42"));
}

TEST(UserSession, ExpiresAtTheExactInstant)
{
    EXPECT_FALSE(session().isExpired(kExpiry.addNanoseconds(-1)));
    EXPECT_TRUE(session().isExpired(kExpiry));
    EXPECT_TRUE(session().isExpired(kExpiry.addSeconds(qint64(1))));
}

TEST(UserSession, JsonRoundTripWritesOptionalKeysOnlyWhenPresent)
{
    const UserSession full = session(QStringLiteral("abc"), false);
    const QJsonObject object = encoded(full);
    EXPECT_EQ(object.value(QLatin1String("expiresAt")).toString(), QStringLiteral("2024-03-05T09:30:00.123Z"));
    EXPECT_EQ(object.value(QLatin1String("legacyWorkspaceStorage")), QJsonValue(false));
    EXPECT_EQ(object.value(QLatin1String("workspaceName")).toString(), QStringLiteral("Studio"));
    EXPECT_EQ(object.size(), 8);
    EXPECT_EQ(decoded(JsonEncoder::timeTracker().encode(full)), full);

    const QByteArray bare = R"({"userID":"u42","email":"ada@example.com","displayName":"Ada",
        "accessToken":"secret-token","expiresAt":"2024-03-05T09:30:00.123Z","workspaceID":null})";
    const UserSession restored = decoded(bare);
    EXPECT_EQ(restored, session());
    EXPECT_EQ(encoded(restored).keys(), (QStringList { "accessToken", "displayName", "email", "expiresAt", "userID" }));
}

TEST(UserSession, JsonRefusesMissingOrMistypedValues)
{
    const QJsonObject valid = encoded(session(QStringLiteral("abc"), true));
    const std::vector<std::pair<const char*, QJsonValue>> cases = {
        { "userID", QJsonValue::Undefined },
        { "email", QJsonValue::Null },
        { "displayName", 3 },
        { "accessToken", QJsonValue::Undefined },
        { "expiresAt", QStringLiteral("yesterday") },
        { "expiresAt", QJsonValue::Undefined },
        { "legacyWorkspaceStorage", QStringLiteral("true") },
        { "workspaceID", 42 },
        { "workspaceName", QJsonArray() },
    };
    for (const auto& [key, value] : cases) {
        SCOPED_TRACE(key);
        QJsonObject object = valid;
        if (value.isUndefined())
            object.remove(QLatin1String(key));
        else
            object.insert(QLatin1String(key), value);
        EXPECT_THROW(decoded(QJsonDocument(object).toJson()), DecodingError);
    }
}

// The owner's UTF-8 bytes name and bind the sealed offline files, and an unpaired surrogate has no
// UTF-8 form: "u\uD800", "u\uDC00" and "u?" would share one file. Only what makes the owner counts.
TEST(UserSession, JsonRefusesAnOwnerThatIsNotValidUnicode)
{
    const QString high(QChar(0xD800));
    const QString low(QChar(0xDC00));
    UserSession oddName = session();
    oddName.displayName = QStringLiteral("Ada ") + high;
    struct Case {
        const char* name;
        UserSession session;
        bool reads;
    };
    const std::vector<Case> cases = {
        { "an unpaired high surrogate in the user id", session(std::nullopt, std::nullopt, "u" + high), false },
        { "an unpaired low surrogate in the user id", session(std::nullopt, std::nullopt, "u" + low), false },
        { "an unpaired surrogate in the workspace id of the owner", session("w" + low), false },
        { "a pair the wrong way round", session(std::nullopt, std::nullopt, low + high), false },
        { "a workspace id that the owner leaves out", session("w" + low, true), true },
        { "a display name", oddName, true },
        { "a paired surrogate", session(std::nullopt, std::nullopt, QStringLiteral("u\U0001F600")), true },
        { "a replacement character", session(std::nullopt, std::nullopt, QStringLiteral("u\uFFFD")), true },
        { "a question mark", session(std::nullopt, std::nullopt, QStringLiteral("u?")), true },
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The writer keeps an unpaired surrogate as an escape, so a stored session can hold one.
        const QByteArray json = JsonEncoder::timeTracker().encode(c.session);
        if (c.reads)
            EXPECT_EQ(decoded(json), c.session);
        else
            EXPECT_THROW(decoded(json), DecodingError);
        EXPECT_EQ(c.session.hasStorableOwner(), c.reads);
    }
}

TEST(UserSession, EqualityAndHashCoverEveryField)
{
    const UserSession base = session(QStringLiteral("abc"));
    EXPECT_EQ(qHash(base), qHash(session(QStringLiteral("abc"))));
    std::vector<UserSession> variants(8, base);
    variants[0].userID += u'x';
    variants[1].email += u'x';
    variants[2].displayName += u'x';
    variants[3].accessToken += u'x';
    variants[4].expiresAt = base.expiresAt.addNanoseconds(1);
    variants[5].legacyWorkspaceStorage = false;
    variants[6].workspaceID = std::nullopt;
    variants[7].workspaceName = QString();
    for (size_t index = 0; index < variants.size(); ++index) {
        SCOPED_TRACE(index);
        EXPECT_NE(variants[index], base);
        EXPECT_NE(qHash(variants[index]), qHash(base));
    }
}

TEST(UserSession, DebugOutputLeavesTheTokenOut)
{
    const std::string text = debugText(session(QStringLiteral("abc")));
    EXPECT_EQ(text.find("secret-token"), std::string::npos) << text;
    EXPECT_NE(text.find("u42"), std::string::npos) << text;
    const std::string state = debugText(AuthState::signedIn(session()));
    EXPECT_EQ(state.find("secret-token"), std::string::npos) << state;
}

TEST(AuthState, EqualWhenCaseAndPayloadAreEqual)
{
    EXPECT_EQ(AuthState::signedOut(), AuthState::signedOut());
    EXPECT_EQ(AuthState(), AuthState::signedOut());
    EXPECT_EQ(AuthState::authorizing(), AuthState::authorizing());
    EXPECT_EQ(AuthState::failed(QStringLiteral("No")), AuthState::failed(QStringLiteral("No")));
    EXPECT_NE(AuthState::failed(QStringLiteral("No")), AuthState::failed(QStringLiteral("Nope")));
    EXPECT_NE(AuthState::failed(QStringLiteral("No")), AuthState::signOutFailed(QStringLiteral("No")));
    EXPECT_NE(AuthState::signedOut(), AuthState::authorizing());
    EXPECT_EQ(AuthState::signedIn(session()), AuthState::signedIn(session()));
    EXPECT_NE(AuthState::signedIn(session()), AuthState::signedIn(session(QStringLiteral("abc"))));
}

TEST(AuthState, SessionOnlyWhenSignedIn)
{
    EXPECT_EQ(AuthState::signedIn(session()).session(), session());
    for (const AuthState& state : { AuthState::authorizing(), AuthState::signedOut(),
             AuthState::failed(QStringLiteral("x")), AuthState::signOutFailed(QStringLiteral("x")) }) {
        SCOPED_TRACE(debugText(state));
        EXPECT_FALSE(state.session().has_value());
    }
}
