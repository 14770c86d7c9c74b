#include "OneShotUploadDevice.h"

#include <algorithm>
#include <cstring>

namespace tallyfern {

OneShotUploadDevice::OneShotUploadDevice(QByteArray body, QObject* parent)
    : QIODevice(parent)
    , m_body(std::move(body))
{
    open(QIODevice::ReadOnly);
}

qint64 OneShotUploadDevice::bytesAvailable() const
{
    return m_body.size() - m_position + QIODevice::bytesAvailable();
}

qint64 OneShotUploadDevice::readData(char* data, qint64 maxSize)
{
    const qint64 count = std::min<qint64>(maxSize, m_body.size() - m_position);
    if (count > 0)
        std::memcpy(data, m_body.constData() + m_position, std::size_t(count));
    m_position += count;
    return count;
}

qint64 OneShotUploadDevice::writeData(const char*, qint64)
{
    return -1;
}

} // namespace tallyfern
