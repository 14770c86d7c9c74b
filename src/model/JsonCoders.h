#pragma once

#include "Json.h"

#include <QJsonDocument>

namespace tallyfern {

// Turns a top-level JSON value into bytes; compact unless asked otherwise. Keys come out in
// Qt's (sorted) order.
QByteArray jsonBytes(const QJsonValue& value, bool prettyPrinted = false);
// Parses any JSON text, a bare scalar included; fails with a DecodingError when it is not JSON.
QJsonValue parseJson(const QByteArray& bytes);

// The encoder of the coder pair. Every factory call makes a new encoder, so a caller that turns
// on pretty printing changes nothing for anyone else.
class JsonEncoder {
public:
    // The plain encoder: instants as the date codec's text, no organisation settings.
    static JsonEncoder timeTracker() { return JsonEncoder(JsonContext {}); }
    // The same, carrying the organisation's settings to every nested record.
    static JsonEncoder timeTracker(const OrganizationTimeSettings& settings)
    {
        return JsonEncoder(JsonContext { settings, JsonDateForm::WireText });
    }
    // The platform's default coder: instants as seconds since 2001, no settings.
    static JsonEncoder platformDefault()
    {
        return JsonEncoder(JsonContext { std::nullopt, JsonDateForm::ReferenceSeconds });
    }

    const JsonContext& context() const { return m_context; }
    bool prettyPrinted = false;

    template <class T> QJsonValue encodeValue(const T& value) const { return JsonCodec<T>::write(value, m_context); }

    template <class T> QByteArray encode(const T& value) const { return jsonBytes(encodeValue(value), prettyPrinted); }

private:
    explicit JsonEncoder(JsonContext context)
        : m_context(std::move(context))
    { }
    JsonContext m_context;
};

// The decoder of the coder pair; every failure is a DecodingError.
class JsonDecoder {
public:
    static JsonDecoder timeTracker() { return JsonDecoder(JsonContext {}); }
    static JsonDecoder timeTracker(const OrganizationTimeSettings& settings)
    {
        return JsonDecoder(JsonContext { settings, JsonDateForm::WireText });
    }
    static JsonDecoder platformDefault()
    {
        return JsonDecoder(JsonContext { std::nullopt, JsonDateForm::ReferenceSeconds });
    }

    const JsonContext& context() const { return m_context; }

    template <class T> T decodeValue(const QJsonValue& value) const { return JsonCodec<T>::read(value, m_context); }

    template <class T> T decode(const QByteArray& bytes) const { return decodeValue<T>(parseJson(bytes)); }

private:
    explicit JsonDecoder(JsonContext context)
        : m_context(std::move(context))
    { }
    JsonContext m_context;
};

} // namespace tallyfern
