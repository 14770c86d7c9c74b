#pragma once

#include "StatusNotifierTypes.h"

#include <QDBusAbstractAdaptor>
#include <QDBusObjectPath>
#include <QString>

#include <functional>

namespace tallyfern {

// The item's face on the session bus, as panels read it: the properties and change signals of a
// status notifier item, and the clicks they report. It holds what it shows; the owner sets it and
// says what changed.
class StatusNotifierItemAdaptor : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(tallyfern::StatusNotifierPixmaps IconPixmap READ iconPixmap)
    Q_PROPERTY(QString OverlayIconName READ iconName)
    Q_PROPERTY(tallyfern::StatusNotifierPixmaps OverlayIconPixmap READ noPixmaps)
    Q_PROPERTY(QString AttentionIconName READ iconName)
    Q_PROPERTY(tallyfern::StatusNotifierPixmaps AttentionIconPixmap READ noPixmaps)
    Q_PROPERTY(tallyfern::StatusNotifierToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)

public:
    static inline const QString itemID = QStringLiteral("tallyfern");
    static inline const QString itemTitle = QStringLiteral("Tallyfern");

    // The clicks go to the owner through these rather than signals: every signal of an adaptor
    // is exported on the bus.
    struct Clicks {
        std::function<void(int x, int y)> activate;
        std::function<void()> secondaryActivate;
    };

    StatusNotifierItemAdaptor(QObject* busObject, Clicks clicks);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return itemID; }
    QString title() const { return itemTitle; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return {}; }
    StatusNotifierPixmaps iconPixmap() const { return m_icons; }
    StatusNotifierPixmaps noPixmaps() const { return {}; }
    StatusNotifierToolTip toolTip() const { return m_toolTip; }
    bool itemIsMenu() const { return false; }
    // The item has no menu of its own.
    QDBusObjectPath menu() const { return QDBusObjectPath(QStringLiteral("/NO_DBUSMENU")); }
    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }

    // Each emits its change signal when the value differs from the one shown.
    void setIcons(StatusNotifierPixmaps icons);
    void setToolTip(StatusNotifierToolTip toolTip);
    void setLabel(QString label, QString guide);

public Q_SLOTS:
    void Activate(int x, int y);
    void SecondaryActivate(int x, int y);
    void ContextMenu(int x, int y);
    void Scroll(int delta, const QString& orientation);

Q_SIGNALS:
    void NewTitle();
    void NewIcon();
    void NewAttentionIcon();
    void NewOverlayIcon();
    void NewToolTip();
    void NewStatus(const QString& status);
    void XAyatanaNewLabel(const QString& label, const QString& guide);

private:
    Clicks m_clicks;
    StatusNotifierPixmaps m_icons;
    StatusNotifierToolTip m_toolTip;
    QString m_label;
    QString m_labelGuide;
};

} // namespace tallyfern
