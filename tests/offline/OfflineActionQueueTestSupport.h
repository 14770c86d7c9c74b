/*
 * Shared helpers for the queue tests: a fixed test key, a key cache already loaded with it, a
 * builder for one standard QueuedAction, small file helpers, and QueueFolder. QueueFolder puts the
 * plain path and a sealed store, keyed with the same key, under one temporary root. Queues opened
 * with keyCache() and QueueFolder::sealed() therefore read each other's sealed files.
 */
#pragma once

#include "OfflineActionQueue.h"
#include "RunTask.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace tallyfern::queuetest {

inline const QByteArray key(32, '\x33');

// A key cache whose key is loaded already.
inline std::shared_ptr<OfflineKeyCache> keyCache()
{
    // Running the load to completion here means key() answers at once for every queue built on
    // this cache.
    auto cache = std::make_shared<OfflineKeyCache>([]() -> QCoro::Task<QByteArray> { co_return key; });
    runTask(cache->load());
    return cache;
}

// Every field except id and owner is fixed, so two calls with the same arguments compare equal.
// attempts keeps its default, which the plain-file test shows to be 0.
inline QueuedAction action(const char* id, std::optional<QString> owner = QStringLiteral("owner-1"))
{
    return QueuedAction { .id = QUuid::fromString(QLatin1String(id)),
        .kind = ActionKind::manualEdit,
        .createdAt = Instant::fromUnix(1'709'629'800, 250'000'000),
        .requestData = QByteArrayLiteral(R"({"note":"x"})"),
        .expectedEntryID = QStringLiteral("e1"),
        .ownerUserID = std::move(owner) };
}

inline QByteArray contentsOf(const QString& path)
{
    QFile file(path);
    // A missing or unreadable file gives empty bytes.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    // The parent folders are created first. An ASSERT failure here only leaves this helper.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).path()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The queue's folder under a temporary root: the plain file's path and the sealed copy's store.
struct QueueFolder {
    // root is declared first because the members below are initialised in declaration order and
    // use it.
    QTemporaryDir root;
    QString plainPath = root.filePath(QStringLiteral("TallyfernTimeTracker/offline-actions.json"));
    // The sealed store sits in a sibling folder of the plain file and seals with the same key as
    // keyCache().
    OfflineTrackingStore sealedStore { root.filePath(QStringLiteral("TallyfernTimeTracker/legacy-offline")), key };

    // The store derives the sealed file's name from the plain path.
    QString sealedPath() const { return sealedStore.filePath(plainPath); }
    std::optional<OfflineQueueState> sealed() const { return sealedStore.loadValue<OfflineQueueState>(plainPath); }
};

} // namespace tallyfern::queuetest
