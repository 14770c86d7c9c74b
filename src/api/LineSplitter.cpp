#include "LineSplitter.h"

#include <QStringDecoder>

#include <algorithm>

namespace tallyfern {

namespace {

// Unlike QString::fromUtf8, keeps a leading byte-order mark: it belongs to the line.
QString decodedLine(const QByteArray& bytes)
{
    QStringDecoder decoder(
        QStringDecoder::Utf8, QStringDecoder::Flag::Stateless | QStringDecoder::Flag::ConvertInitialBom);
    return decoder.decode(bytes);
}

} // namespace

bool LineSplitter::feed(QByteArrayView chunk, QList<QString>& lines)
{
    if (m_overflowed)
        return false;
    const char* position = chunk.data();
    const char* const end = position + chunk.size();
    while (position != end) {
        if (m_afterCR && *position == '\n') {
            // The LF of a CR LF pair: its line was delivered at the CR.
            m_afterCR = false;
            ++position;
            continue;
        }
        m_afterCR = false;
        const char* const lineEnd = std::find_if(position, end, [](char byte) { return byte == '\r' || byte == '\n'; });
        m_line.append(position, lineEnd - position);
        if (m_line.size() > m_maxLineBytes) {
            m_overflowed = true;
            m_line = QByteArray();
            return false;
        }
        if (lineEnd == end)
            break;
        lines.append(decodedLine(m_line));
        m_line.clear();
        m_afterCR = *lineEnd == '\r';
        position = lineEnd + 1;
    }
    return true;
}

std::optional<QString> LineSplitter::finish()
{
    if (m_overflowed || m_line.isEmpty())
        return std::nullopt;
    return decodedLine(std::exchange(m_line, QByteArray()));
}

} // namespace tallyfern
