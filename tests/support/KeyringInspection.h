#pragma once

// What the keyring tests see of the Secret Service, read with libsecret directly rather than through
// the code under test. Only the `keyring` test executable, which links libsecret, includes this.

#include <QByteArray>
#include <QString>

#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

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

} // namespace tallyfern::keyring
