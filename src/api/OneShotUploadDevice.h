#pragma once

#include <QByteArray>
#include <QIODevice>

namespace tallyfern {

// The body of a request that must reach the server at most once. When a connection closes before
// the answer, Qt sends the request again on a new one, after rewinding its body; this device reads
// through once and refuses to rewind, so Qt fails the reply with ContentReSendError instead. Qt
// reads a sequential body straight from the device, keeping no copy it could send again, only when
// the request carries DoNotBufferUploadDataAttribute and a Content-Length header.
class OneShotUploadDevice final : public QIODevice {
public:
    explicit OneShotUploadDevice(QByteArray body, QObject* parent = nullptr);

    bool isSequential() const override { return true; }
    bool reset() override { return false; }
    qint64 bytesAvailable() const override;

protected:
    qint64 readData(char* data, qint64 maxSize) override;
    qint64 writeData(const char* data, qint64 maxSize) override;

private:
    QByteArray m_body;
    qint64 m_position = 0;
};

} // namespace tallyfern
