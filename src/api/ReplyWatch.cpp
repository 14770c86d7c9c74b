#include "ReplyWatch.h"

#include <QCoreApplication>
#include <QNetworkReply>

namespace tallyfern {

ReplyWatch::ReplyWatch(QNetworkReply* reply, std::chrono::milliseconds timeout, const CancelToken& token)
{
    const QPointer<QNetworkReply> watched(reply);
    m_inactivity.setSingleShot(true);
    m_inactivity.setInterval(timeout);
    QObject::connect(&m_inactivity, &QTimer::timeout, reply, [flags = m_flags, watched] {
        flags->timedOut = true;
        if (watched)
            watched->abort();
    });
    const auto restart = [this] { m_inactivity.start(); };
    QObject::connect(reply, &QNetworkReply::uploadProgress, &m_inactivity, restart);
    QObject::connect(reply, &QNetworkReply::downloadProgress, &m_inactivity, restart);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &m_inactivity, restart);
    m_inactivity.start();

    m_registration = token.onCancel([flags = m_flags, watched] {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [flags, watched] {
                if (watched && !watched->isFinished()) {
                    flags->cancelled = true;
                    watched->abort();
                }
            },
            Qt::QueuedConnection);
    });
}

void ReplyWatch::stop()
{
    m_registration.reset();
    m_inactivity.stop();
}

} // namespace tallyfern
