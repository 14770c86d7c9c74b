#pragma once

#include "DecodingError.h"
#include "Instant.h"
#include "JsonContext.h"

#include <QByteArray>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QUrl>

#include <concepts>
#include <initializer_list>
#include <map>
#include <optional>
#include <vector>

// The JSON kit: every record reads itself from a JsonReader and writes itself to a JsonWriter;
// JsonCodec<T> turns single values into and out of QJsonValue. Rules shared by every record:
// a missing key and a null mean the same (absent); a value of the wrong JSON type fails the
// whole record; integers must be whole and in range; booleans are strict.

namespace tallyfern {

class JsonReader;
class JsonWriter;

template <class T>
concept JsonReadable = requires(const JsonReader& reader)
{
    {
        T::fromJson(reader)
        } -> std::same_as<T>;
};

template <class T>
concept JsonWritable = requires(const T& value, JsonWriter& writer)
{
    value.toJson(writer);
};

// Specialised for scalars below; records use their own fromJson/toJson.
template <class T> struct JsonCodec {
    static T read(const QJsonValue& value, const JsonContext& context) requires JsonReadable<T>;
    static QJsonValue write(const T& value, const JsonContext& context) requires JsonWritable<T>;
};

template <> struct JsonCodec<bool> {
    static bool read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(bool value, const JsonContext&) { return value; }
};

template <> struct JsonCodec<QString> {
    static QString read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(const QString& value, const JsonContext&) { return value; }
};

template <> struct JsonCodec<qint64> {
    static qint64 read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(qint64 value, const JsonContext&) { return value; }
};

template <> struct JsonCodec<int> {
    static int read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(int value, const JsonContext&) { return value; }
};

template <> struct JsonCodec<double> {
    static double read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(double value, const JsonContext&) { return value; }
};

// Instants take the context's date form: the date codec's wire text, or seconds since 2001.
template <> struct JsonCodec<Instant> {
    static Instant read(const QJsonValue& value, const JsonContext& context);
    static QJsonValue write(Instant value, const JsonContext& context);
};

// Bytes travel as Base64 text, as the platform's coders write them.
template <> struct JsonCodec<QByteArray> {
    static QByteArray read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(const QByteArray& value, const JsonContext&);
};

// An address as the platform's URL reader takes it: a non-empty text with no character that is
// not allowed in an address and no broken percent escape; written fully encoded.
template <> struct JsonCodec<QUrl> {
    static QUrl read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(const QUrl& value, const JsonContext&) { return value.toString(QUrl::FullyEncoded); }
};

template <> struct JsonCodec<QJsonValue> {
    static QJsonValue read(const QJsonValue& value, const JsonContext&) { return value; }
    static QJsonValue write(const QJsonValue& value, const JsonContext&) { return value; }
};

template <> struct JsonCodec<QJsonObject> {
    static QJsonObject read(const QJsonValue& value, const JsonContext&);
    static QJsonValue write(const QJsonObject& value, const JsonContext&) { return value; }
};

template <class T> struct JsonCodec<std::vector<T>> {
    static std::vector<T> read(const QJsonValue& value, const JsonContext& context)
    {
        if (!value.isArray())
            throw DecodingError::typeMismatch("an array");
        const QJsonArray array = value.toArray();
        std::vector<T> result;
        result.reserve(size_t(array.size()));
        for (qsizetype index = 0; index < array.size(); ++index) {
            try {
                result.push_back(JsonCodec<T>::read(array.at(index), context));
            } catch (const DecodingError& error) {
                throw error.within(QStringLiteral("[%1]").arg(index));
            }
        }
        return result;
    }
    static QJsonValue write(const std::vector<T>& values, const JsonContext& context)
    {
        QJsonArray array;
        for (const T& value : values)
            array.append(JsonCodec<T>::write(value, context));
        return array;
    }
};

// A JSON object whose members all hold the same type.
template <class T> struct JsonCodec<std::map<QString, T>> {
    static std::map<QString, T> read(const QJsonValue& value, const JsonContext& context);
    static QJsonValue write(const std::map<QString, T>& values, const JsonContext& context);
};

// Reads the members of one JSON object.
class JsonReader {
public:
    JsonReader(const QJsonObject& object, const JsonContext& context)
        : m_object(object)
        , m_context(context)
    { }

    const QJsonObject& object() const { return m_object; }
    const JsonContext& context() const { return m_context; }

    // Present and not null.
    bool contains(const char* key) const;

    template <class T> T required(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            throw DecodingError::missingKey(QLatin1String(key));
        return decodeMember<T>(key, value);
    }

    template <class T> std::optional<T> optional(const char* key) const
    {
        const QJsonValue value = m_object.value(QLatin1String(key));
        if (value.isUndefined() || value.isNull())
            return std::nullopt;
        return decodeMember<T>(key, value);
    }

    // The first key, in the order given, that holds a value other than null; a value of the
    // wrong type there fails the record rather than falling through.
    template <class T> std::optional<T> firstOf(std::initializer_list<const char*> keys) const
    {
        for (const char* key : keys) {
            if (auto value = optional<T>(key))
                return value;
        }
        return std::nullopt;
    }

    template <class T> T requiredFirstOf(std::initializer_list<const char*> keys) const
    {
        if (auto value = firstOf<T>(keys))
            return std::move(*value);
        throw DecodingError::missingKey(QLatin1String(*keys.begin()));
    }

private:
    template <class T> T decodeMember(const char* key, const QJsonValue& value) const
    {
        try {
            return JsonCodec<T>::read(value, m_context);
        } catch (const DecodingError& error) {
            throw error.within(QLatin1String(key));
        }
    }

    QJsonObject m_object;
    const JsonContext& m_context;
};

// Builds one JSON object.
class JsonWriter {
public:
    explicit JsonWriter(const JsonContext& context)
        : m_context(context)
    { }

    const JsonContext& context() const { return m_context; }
    const QJsonObject& object() const { return m_object; }

    template <class T> void put(const char* key, const T& value)
    {
        m_object.insert(QLatin1String(key), JsonCodec<T>::write(value, m_context));
    }

    // Leaves the key out when the value is absent.
    template <class T> void putIfPresent(const char* key, const std::optional<T>& value)
    {
        if (value)
            put(key, *value);
    }

    void putNull(const char* key) { m_object.insert(QLatin1String(key), QJsonValue::Null); }

private:
    QJsonObject m_object;
    const JsonContext& m_context;
};

template <class T> T JsonCodec<T>::read(const QJsonValue& value, const JsonContext& context) requires JsonReadable<T>
{
    if (!value.isObject())
        throw DecodingError::typeMismatch("an object");
    return T::fromJson(JsonReader(value.toObject(), context));
}

template <class T> QJsonValue JsonCodec<T>::write(const T& value, const JsonContext& context) requires JsonWritable<T>
{
    JsonWriter writer(context);
    value.toJson(writer);
    return writer.object();
}

template <class T>
std::map<QString, T> JsonCodec<std::map<QString, T>>::read(const QJsonValue& value, const JsonContext& context)
{
    if (!value.isObject())
        throw DecodingError::typeMismatch("an object");
    const QJsonObject object = value.toObject();
    std::map<QString, T> result;
    for (auto it = object.begin(); it != object.end(); ++it) {
        try {
            result.emplace(it.key(), JsonCodec<T>::read(it.value(), context));
        } catch (const DecodingError& error) {
            throw error.within(it.key());
        }
    }
    return result;
}

template <class T>
QJsonValue JsonCodec<std::map<QString, T>>::write(const std::map<QString, T>& values, const JsonContext& context)
{
    QJsonObject object;
    for (const auto& [key, value] : values)
        object.insert(key, JsonCodec<T>::write(value, context));
    return object;
}

} // namespace tallyfern
