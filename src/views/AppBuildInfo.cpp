#include "AppBuildInfo.h"

#include "DiagnosticHistory.h"

namespace tallyfern {

namespace {

// The value under `key` when it is a text, however it reads; anything else counts as missing.
QString textOr(const QVariantMap& info, const QString& key, const QString& fallback)
{
    const QVariant value = info.value(key);
    return value.typeId() == QMetaType::QString ? value.toString() : fallback;
}

} // namespace

QString AppBuildInfo::display(const QUrl& server, const QVariantMap& info)
{
    const QString separator = QStringLiteral(" \u00b7 ");
    return QStringLiteral("Tallyfern ")
        + textOr(info, QStringLiteral("CFBundleShortVersionString"), QStringLiteral("Development")) + separator
        + QStringLiteral("Build ") + textOr(info, QStringLiteral("CFBundleVersion"), QStringLiteral("unavailable"))
        + separator + DiagnosticHistory::serverLabel(server);
}

} // namespace tallyfern
