#include "SSEParser.h"

#include "DecimalInteger.h"

namespace tallyfern {

std::optional<ServerSentEvent> SSEParser::feed(const QString& line)
{
    if (line.isEmpty())
        return dispatch();
    if (line.startsWith(QLatin1Char(':')))
        return std::nullopt;

    const qsizetype colon = line.indexOf(QLatin1Char(':'));
    const QStringView field = colon < 0 ? QStringView(line) : QStringView(line).first(colon);
    QStringView value = colon < 0 ? QStringView() : QStringView(line).sliced(colon + 1);
    if (value.startsWith(QLatin1Char(' ')))
        value = value.sliced(1);

    if (field == QLatin1String("event")) {
        m_eventType = value.toString();
    } else if (field == QLatin1String("data")) {
        m_hasData = true;
        // Each line after the first adds its joining LF.
        m_dataLength += value.size() + (m_dataLines.isEmpty() ? 0 : 1);
        if (m_dataLength > kMaxEventDataLength) {
            m_dataTooLong = true;
            m_dataLines.clear();
        } else if (!m_dataTooLong) {
            m_dataLines.append(value.toString());
        }
    } else if (field == QLatin1String("id")) {
        // An id with NUL is ignored; an empty one is an id (the empty text), not its absence.
        if (!value.contains(QChar(0)))
            m_lastEventID = value.isEmpty() ? QString(QLatin1String("")) : value.toString();
    } else if (field == QLatin1String("retry")) {
        if (const std::optional<qint64> milliseconds = decimalInteger(value); milliseconds && *milliseconds >= 0)
            m_retryInterval = double(*milliseconds) / 1000.0;
    }
    return std::nullopt;
}

std::optional<ServerSentEvent> SSEParser::dispatch()
{
    std::optional<ServerSentEvent> event;
    if (m_hasData && !m_dataTooLong) {
        event = ServerSentEvent { m_lastEventID, m_eventType.isEmpty() ? QStringLiteral("message") : m_eventType,
            m_dataLines.join(QLatin1Char('\n')) };
    }
    m_eventType.clear();
    m_dataLines.clear();
    m_dataLength = 0;
    m_hasData = false;
    m_dataTooLong = false;
    return event;
}

} // namespace tallyfern
