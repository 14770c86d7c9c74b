#include "OfflineActionQueue.h"

#include "APIError.h"
#include "Clock.h"
#include "JsonCoders.h"
#include "PrivateFile.h"
#include "ServerConfiguration.h"
#include "UuidSource.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace tallyfern {

namespace {

bool visibleTo(const QueuedAction& action, const std::optional<QString>& owner, bool includeUnowned)
{
    if (owner)
        return action.ownerUserID == owner;
    return includeUnowned && !action.ownerUserID;
}

QString folderOf(const QString& filePath)
{
    return QFileInfo(filePath).path();
}

} // namespace

std::optional<QString> OfflineActionQueue::defaultStoragePath(
    const ServerConfiguration& configuration, const ServerDeployment& deployment, const QString& dataFolder)
{
    if (dataFolder.isEmpty())
        return std::nullopt;
    QDir folder(dataFolder);
    QString path = folder.filePath(QStringLiteral("Fernhollow/TallyfernTimeTracker"));
    if (configuration.baseURL() != ServerConfiguration::production(deployment).baseURL())
        path += QStringLiteral("/staging");
    return path + u'/' + fileName;
}

OfflineActionQueue::OfflineActionQueue(
    std::optional<QString> storagePath, std::shared_ptr<OfflineKeyCache> keyCache, const Clock& clock, UuidSource& ids)
    : m_storagePath(std::move(storagePath))
    , m_clock(clock)
    , m_ids(ids)
{
    if (m_storagePath && keyCache)
        m_sealedStore.emplace(QDir(folderOf(*m_storagePath)).filePath(sealedFolderName), std::move(keyCache));
    // The keyring is never asked here: it may keep the caller waiting.
    if (!m_sealedStore || m_sealedStore->isKeyAvailable())
        open();
}

QCoro::Task<void> OfflineActionQueue::load()
{
    if (m_open && !m_loadFailure)
        co_return;
    const std::weak_ptr<bool> alive = m_lifetime;
    if (m_sealedStore)
        co_await m_sealedStore->loadKey();
    if (alive.expired() || (m_open && !m_loadFailure))
        co_return;
    // Nothing was written while the opening had failed, so the lists it left are what the files
    // hold: opening again loses nothing.
    open();
}

void OfflineActionQueue::open()
{
    m_loadFailure.reset();
    m_state = loadLists().value_or(OfflineQueueState {});
    m_committedState = m_state;
    m_open = true;
}

std::optional<OfflineQueueState> OfflineActionQueue::loadLists()
{
    if (!m_storagePath)
        return std::nullopt;
    const QString& plainPath = *m_storagePath;

    if (m_sealedStore) {
        std::optional<OfflineQueueState> sealed;
        try {
            sealed = m_sealedStore->loadValue<OfflineQueueState>(plainPath);
        } catch (const std::exception&) {
            // The plain file is not looked at: it may be older than the sealed lists.
            m_loadFailure = loadFailureText;
            return std::nullopt;
        }
        if (sealed) {
            // A plain file left by a migration whose deletion failed.
            if (QFileInfo::exists(plainPath) && !QFile::remove(plainPath))
                m_loadFailure = loadFailureText;
            return sealed;
        }
    }

    if (!QFileInfo::exists(plainPath))
        return std::nullopt;
    OfflineQueueState plain;
    try {
        QFile file(plainPath);
        if (!file.open(QIODevice::ReadOnly))
            throw DecodingError(file.errorString());
        const QByteArray bytes = file.readAll();
        if (file.error() != QFileDevice::NoError)
            throw DecodingError(file.errorString());
        plain = JsonDecoder::timeTracker().decode<OfflineQueueState>(bytes);
    } catch (const DecodingError&) {
        m_loadFailure = loadFailureText;
        return std::nullopt;
    }
    if (!m_sealedStore)
        return plain;

    // After a failed deletion both copies exist; the next start loads the sealed one and deletes
    // the plain file then.
    try {
        m_sealedStore->saveValue(plain, plainPath);
        if (!QFile::remove(plainPath))
            m_loadFailure = loadFailureText;
    } catch (const std::exception&) {
        m_loadFailure = loadFailureText;
    }
    return plain;
}

OfflineQueueState OfflineActionQueue::snapshot(const std::optional<QString>& owner, bool includeUnowned) const
{
    OfflineQueueState visible;
    std::copy_if(m_state.pending.begin(), m_state.pending.end(), std::back_inserter(visible.pending),
        [&](const QueuedAction& action) { return visibleTo(action, owner, includeUnowned); });
    std::copy_if(m_state.conflicts.begin(), m_state.conflicts.end(), std::back_inserter(visible.conflicts),
        [&](const QueueConflict& conflict) { return visibleTo(conflict.action, owner, includeUnowned); });
    return visible;
}

QueuedAction OfflineActionQueue::enqueue(const QueuedAction& action)
{
    const bool pending = std::any_of(m_state.pending.begin(), m_state.pending.end(),
        [&](const QueuedAction& queued) { return queued.id == action.id; });
    if (pending)
        return action;
    m_state.pending.push_back(action);
    persist();
    return action;
}

void OfflineActionQueue::incrementAttempts(const QUuid& actionID)
{
    const auto found = std::find_if(m_state.pending.begin(), m_state.pending.end(),
        [&](const QueuedAction& queued) { return queued.id == actionID; });
    if (found == m_state.pending.end())
        return;
    ++found->attempts;
    persist();
}

void OfflineActionQueue::remove(const QUuid& actionID)
{
    std::erase_if(m_state.pending, [&](const QueuedAction& queued) { return queued.id == actionID; });
    persist();
}

void OfflineActionQueue::recordConflict(const QueuedAction& action, const QString& message)
{
    std::erase_if(m_state.pending, [&](const QueuedAction& queued) { return queued.id == action.id; });
    m_state.conflicts.insert(m_state.conflicts.begin(),
        QueueConflict { .id = m_ids.next(), .action = action, .message = message, .detectedAt = m_clock.now() });
    persist();
}

bool OfflineActionQueue::resolveConflict(
    const QUuid& conflictID, const std::optional<QString>& owner, bool includeUnowned)
{
    const auto found = std::find_if(m_state.conflicts.begin(), m_state.conflicts.end(),
        [&](const QueueConflict& conflict) { return conflict.id == conflictID; });
    if (found == m_state.conflicts.end() || !visibleTo(found->action, owner, includeUnowned))
        return false;
    std::erase_if(m_state.conflicts, [&](const QueueConflict& conflict) { return conflict.id == conflictID; });
    persist();
    return true;
}

void OfflineActionQueue::persist()
{
    try {
        if (!m_open)
            throw APIError::validation(notOpenedText);
        if (m_loadFailure)
            throw APIError::validation(*m_loadFailure);
        if (m_sealedStore)
            m_sealedStore->saveValue(m_state, *m_storagePath);
        else if (m_storagePath)
            writePlainFile();
    } catch (...) {
        m_state = m_committedState;
        throw;
    }
    m_committedState = m_state;
}

void OfflineActionQueue::writePlainFile() const
{
    if (!PrivateFile::createFolder(folderOf(*m_storagePath)))
        throw OfflineStoreError(OfflineStoreError::Kind::folder);
    if (PrivateFile::write(*m_storagePath, JsonEncoder::timeTracker().encode(m_state)))
        throw OfflineStoreError(OfflineStoreError::Kind::write);
}

} // namespace tallyfern
