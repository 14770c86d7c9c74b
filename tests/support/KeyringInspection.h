#pragma once

// What the keyring tests see of the Secret Service, read with libsecret directly rather than through
// the code under test. Only the `keyring` test executable, which links libsecret, includes this.

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusReply>
#include <QString>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <signal.h>

namespace tallyfern::keyring {

// The error's message; frees the error.
inline std::string errorText(GError* error)
{
    std::string text = error ? error->message : "";
    g_clear_error(&error);
    return text;
}

struct StoredItem {
    std::string label;
    std::string collectionPath;
    std::map<std::string, std::string> attributes;
    bool locked = false;
};

// Every item stored for the service and account, in whatever collection.
inline std::vector<StoredItem> storedItems(const QString& itemService, const QString& itemAccount)
{
    GHashTable* query = g_hash_table_new(g_str_hash, g_str_equal);
    const QByteArray serviceText = itemService.toUtf8();
    const QByteArray accountText = itemAccount.toUtf8();
    g_hash_table_insert(query, const_cast<char*>("service"), const_cast<char*>(serviceText.constData()));
    g_hash_table_insert(query, const_cast<char*>("account"), const_cast<char*>(accountText.constData()));
    GError* error = nullptr;
    GList* found = secret_service_search_sync(nullptr, nullptr, query, SECRET_SEARCH_ALL, nullptr, &error);
    g_hash_table_unref(query);
    EXPECT_EQ(error, nullptr) << errorText(error);

    std::vector<StoredItem> items;
    for (GList* entry = found; entry; entry = entry->next) {
        SecretItem* item = SECRET_ITEM(entry->data);
        StoredItem stored;
        gchar* label = secret_item_get_label(item);
        stored.label = label;
        g_free(label);
        const std::string path = g_dbus_proxy_get_object_path(G_DBUS_PROXY(item));
        stored.collectionPath = path.substr(0, path.rfind('/'));
        GHashTable* attributes = secret_item_get_attributes(item);
        GHashTableIter iterator;
        gpointer key = nullptr;
        gpointer value = nullptr;
        g_hash_table_iter_init(&iterator, attributes);
        while (g_hash_table_iter_next(&iterator, &key, &value))
            stored.attributes[static_cast<const char*>(key)] = static_cast<const char*>(value);
        g_hash_table_unref(attributes);
        stored.locked = secret_item_get_locked(item);
        items.push_back(stored);
    }
    g_list_free_full(found, g_object_unref);
    return items;
}

// The collection behind the "default" alias, or null (with a test failure) when there is none.
inline std::unique_ptr<SecretCollection, decltype(&g_object_unref)> defaultCollection()
{
    GError* error = nullptr;
    SecretService* secretService = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    EXPECT_NE(secretService, nullptr) << errorText(error);
    if (!secretService)
        return { nullptr, &g_object_unref };
    SecretCollection* collection = secret_collection_for_alias_sync(
        secretService, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    g_object_unref(secretService);
    EXPECT_NE(collection, nullptr) << errorText(error);
    return { collection, &g_object_unref };
}

// Locks the default collection, as when an unlock prompt is refused.
inline void lockDefaultCollection()
{
    const auto collection = defaultCollection();
    ASSERT_NE(collection, nullptr);
    GList* toLock = g_list_append(nullptr, collection.get());
    GError* error = nullptr;
    secret_service_lock_sync(nullptr, toLock, nullptr, nullptr, &error);
    g_list_free(toLock);
    ASSERT_EQ(error, nullptr) << errorText(error);
}

// Holds every answer of the Secret Service, as a hung daemon or an unlock prompt nobody answers
// does: its process is stopped (SIGSTOP) while this lives, and continued by resume() or on
// destruction. A guard thread continues it after `limit` by itself, so that code which wrongly
// blocks the test's own thread on the service cannot hang the test for good; `resumedByGuard()`
// then tells.
class StoppedSecretService {
public:
    explicit StoppedSecretService(std::chrono::milliseconds limit = std::chrono::seconds(20))
    {
        const QDBusReply<uint> owner
            = QDBusConnection::sessionBus().interface()->servicePid(QStringLiteral("org.freedesktop.secrets"));
        EXPECT_TRUE(owner.isValid()) << "no Secret Service on the session bus";
        if (!owner.isValid() || owner.value() == 0)
            return;
        m_pid = pid_t(owner.value());
        EXPECT_EQ(::kill(m_pid, SIGSTOP), 0);
        m_guard = std::thread([this, limit] {
            std::unique_lock lock(m_mutex);
            if (!m_resumed.wait_for(lock, limit, [this] { return m_done; })) {
                m_byGuard = true;
                ::kill(m_pid, SIGCONT);
            }
        });
    }
    StoppedSecretService(const StoppedSecretService&) = delete;
    StoppedSecretService& operator=(const StoppedSecretService&) = delete;
    ~StoppedSecretService() { resume(); }

    void resume()
    {
        if (!m_guard.joinable())
            return;
        {
            const std::lock_guard lock(m_mutex);
            m_done = true;
        }
        m_resumed.notify_all();
        m_guard.join();
        ::kill(m_pid, SIGCONT);
    }

    bool resumedByGuard()
    {
        const std::lock_guard lock(m_mutex);
        return m_byGuard;
    }

private:
    pid_t m_pid = 0;
    std::mutex m_mutex;
    std::condition_variable m_resumed;
    bool m_done = false;
    bool m_byGuard = false;
    std::thread m_guard;
};

} // namespace tallyfern::keyring
