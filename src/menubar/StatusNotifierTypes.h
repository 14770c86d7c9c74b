#pragma once

#include <QByteArray>
#include <QDBusArgument>
#include <QImage>
#include <QList>
#include <QMetaType>
#include <QString>

namespace tallyfern {

// One icon image as panels read it over the bus: width, height and the pixels as ARGB32 in
// network byte order, row by row.
struct StatusNotifierPixmap {
    int width = 0;
    int height = 0;
    QByteArray bytes;

    static StatusNotifierPixmap fromImage(const QImage& image);
    bool operator==(const StatusNotifierPixmap&) const = default;
};
using StatusNotifierPixmaps = QList<StatusNotifierPixmap>;

// The item's tooltip: an icon (none here), a title and a description.
struct StatusNotifierToolTip {
    QString iconName;
    StatusNotifierPixmaps icons;
    QString title;
    QString description;

    bool operator==(const StatusNotifierToolTip&) const = default;
};

// Makes the two records known to the bus; once per process, before the first call.
void registerStatusNotifierTypes();

QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierPixmap& pixmap);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierPixmap& pixmap);
QDBusArgument& operator<<(QDBusArgument& argument, const StatusNotifierToolTip& toolTip);
const QDBusArgument& operator>>(const QDBusArgument& argument, StatusNotifierToolTip& toolTip);

} // namespace tallyfern

Q_DECLARE_METATYPE(tallyfern::StatusNotifierPixmap)
Q_DECLARE_METATYPE(tallyfern::StatusNotifierToolTip)
