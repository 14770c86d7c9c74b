#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tallyfern {

// The line that names the running build and its server, for a user to copy into a support
// request: "Tallyfern 1.4.2 · Build 417 · https://app.tallyfern.example". A server outside the
// service's own hosts appears only as its anonymous label, never with its address.
struct AppBuildInfo {
    // `info` is the application's information dictionary: the version is read from
    // "CFBundleShortVersionString" ("Development" without a text there), the build from
    // "CFBundleVersion" ("unavailable" without a text there). Texts are shown as they are.
    static QString display(const QUrl& server, const QVariantMap& info);
};

} // namespace tallyfern
