#include "SecretServiceStore.h"

// glib names a struct member `signals`, which Qt defines as a keyword.
#pragma push_macro("signals")
#undef signals
#include <libsecret/secret.h>
#pragma pop_macro("signals")

#include <QCoroFuture>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <memory>

namespace tallyfern {

static_assert(SecretStoreError::lockedCode == SECRET_ERROR_IS_LOCKED);

const char* const SecretServiceStore::schemaName = "example.tallyfern.TimeTracker.GenericPassword";

namespace {

SecretSchema makeSchema()
{
    SecretSchema schema {};
    schema.name = SecretServiceStore::schemaName;
    // Lookups also match the schema name, so items of other programs never answer for ours.
    schema.flags = SECRET_SCHEMA_NONE;
    schema.attributes[0] = { "service", SECRET_SCHEMA_ATTRIBUTE_STRING };
    schema.attributes[1] = { "account", SECRET_SCHEMA_ATTRIBUTE_STRING };
    return schema;
}

const SecretSchema* schema()
{
    static const SecretSchema schema = makeSchema();
    return &schema;
}

struct ValueUnref {
    void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePointer = std::unique_ptr<SecretValue, ValueUnref>;

// Receives libsecret's error and throws it once the call has returned.
class ErrorSlot {
public:
    ErrorSlot() = default;
    ErrorSlot(const ErrorSlot&) = delete;
    ErrorSlot& operator=(const ErrorSlot&) = delete;
    ~ErrorSlot()
    {
        if (m_error)
            g_error_free(m_error);
    }

    GError** out() { return &m_error; }

    void throwIfSet() const
    {
        if (!m_error)
            return;
        // A D-Bus error arrives as "GDBus.Error:<name>: <text>"; the text is the sentence.
        g_dbus_error_strip_remote_error(m_error);
        QString text = QString::fromUtf8(m_error->message).trimmed();
        if (text.isEmpty())
            text = QStringLiteral("The Secret Service failed without giving a reason.");
        throw SecretStoreError(m_error->code, text);
    }

private:
    GError* m_error = nullptr;
};

struct Attributes {
    Attributes(const QString& service, const QString& account)
        : service(service.toUtf8())
        , account(account.toUtf8())
    { }
    QByteArray service;
    QByteArray account;
};

// Whether an item exists, locked or not. Asking unlocks nothing and so prompts for nothing.
bool itemExists(const Attributes& attributes)
{
    ErrorSlot error;
    GList* items = secret_password_search_sync(schema(), SECRET_SEARCH_ALL, nullptr, error.out(), "service",
        attributes.service.constData(), "account", attributes.account.constData(), nullptr);
    const bool found = items != nullptr;
    g_list_free_full(items, g_object_unref);
    error.throwIfSet();
    return found;
}

std::optional<QByteArray> loadNow(const QString& service, const QString& account)
{
    const Attributes attributes(service, account);
    ErrorSlot error;
    ValuePointer value(secret_password_lookup_binary_sync(schema(), nullptr, error.out(), "service",
        attributes.service.constData(), "account", attributes.account.constData(), nullptr));
    error.throwIfSet();
    if (!value) {
        // libsecret answers "no item" also when the item's collection stayed locked because the
        // user dismissed the unlock prompt or none could be shown; callers must not take that
        // for a missing item and overwrite it.
        if (itemExists(attributes))
            throw SecretStoreError(
                SecretStoreError::lockedCode, QStringLiteral("The keyring that holds this item is locked."));
        return std::nullopt;
    }
    gsize length = 0;
    const gchar* bytes = secret_value_get(value.get(), &length);
    return QByteArray(bytes, qsizetype(length));
}

void saveNow(const QString& service, const QString& account, const QByteArray& bytes)
{
    const Attributes attributes(service, account);
    const QByteArray label = QStringLiteral("%1 (%2)").arg(service, account).toUtf8();
    ValuePointer value(secret_value_new(bytes.constData(), bytes.size(), "application/octet-stream"));
    ErrorSlot error;
    secret_password_store_binary_sync(schema(), SECRET_COLLECTION_DEFAULT, label.constData(), value.get(), nullptr,
        error.out(), "service", attributes.service.constData(), "account", attributes.account.constData(), nullptr);
    error.throwIfSet();
}

void clearNow(const QString& service, const QString& account)
{
    const Attributes attributes(service, account);
    ErrorSlot error;
    secret_password_clear_sync(schema(), nullptr, error.out(), "service", attributes.service.constData(), "account",
        attributes.account.constData(), nullptr);
    error.throwIfSet();
    // Items in a locked collection are left alone without an error.
    if (itemExists(attributes))
        throw SecretStoreError(SecretStoreError::lockedCode,
            QStringLiteral("The keyring that holds this item is locked, so it was not removed."));
}

// The one thread that talks to the Secret Service: libsecret's synchronous calls may block for as
// long as an unlock prompt stays open or the daemon hangs. One thread keeps the calls in the order
// they were made. It is never joined, so a call that never returns cannot hold up the exit.
QThreadPool& keyringThread()
{
    static QThreadPool* const pool = [] {
        auto* threads = new QThreadPool;
        threads->setMaxThreadCount(1);
        return threads;
    }();
    return *pool;
}

// What a call on the keyring thread gives back to the main thread.
struct Outcome {
    std::optional<QByteArray> bytes;
    std::exception_ptr failure;
};

// Starts `call` on the keyring thread. Not a coroutine itself: the callers' coroutines only await
// the future, and the call with its copies of the arguments lives in the thread's task.
template <class Call> QFuture<Outcome> onKeyringThread(Call call)
{
    return QtConcurrent::run(&keyringThread(), [call = std::move(call)] {
        Outcome outcome;
        try {
            outcome.bytes = call();
        } catch (...) {
            outcome.failure = std::current_exception();
        }
        return outcome;
    });
}

QFuture<Outcome> startLoad(const QString& service, const QString& account)
{
    return onKeyringThread([service, account] { return loadNow(service, account); });
}

QFuture<Outcome> startSave(const QString& service, const QString& account, const QByteArray& bytes)
{
    return onKeyringThread([service, account, bytes] {
        saveNow(service, account, bytes);
        return std::optional<QByteArray>();
    });
}

QFuture<Outcome> startClear(const QString& service, const QString& account)
{
    return onKeyringThread([service, account] {
        clearNow(service, account);
        return std::optional<QByteArray>();
    });
}

// The bytes of a call that returned, or its failure, rethrown.
std::optional<QByteArray> bytesOf(const Outcome& outcome)
{
    if (outcome.failure)
        std::rethrow_exception(outcome.failure);
    return outcome.bytes;
}

} // namespace

QCoro::Task<std::optional<QByteArray>> SecretServiceStore::load(QString service, QString account)
{
    const Outcome outcome = co_await startLoad(service, account);
    co_return bytesOf(outcome);
}

QCoro::Task<void> SecretServiceStore::save(QString service, QString account, QByteArray bytes)
{
    const Outcome outcome = co_await startSave(service, account, bytes);
    bytesOf(outcome);
}

QCoro::Task<void> SecretServiceStore::clear(QString service, QString account)
{
    const Outcome outcome = co_await startClear(service, account);
    bytesOf(outcome);
}

} // namespace tallyfern
