/*
 * Decides whether the application is light or dark and emits changed() when that decision flips.
 * The desktop portal's colour-scheme setting is read asynchronously at start and on refresh(), and
 * it is followed through SettingChanged signals. While the portal has no answer, the application
 * palette decides, watched through an application-wide event filter. Every input (portal value,
 * palette change, override) ends in announce(), which compares current() with the last told value.
 * follow() keeps a widget's palette in step through that signal.
 */
#include "DesktopAppearance.h"

#include "LogCategories.h"
#include "TallyfernColors.h"

#include <QApplication>
#include <QDBusConnection>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QEvent>
#include <QWidget>

#include <limits>

namespace tallyfern {

namespace {

const QString portalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString portalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString settingsInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString appearanceNamespace = QStringLiteral("org.freedesktop.appearance");
const QString colorSchemeKey = QStringLiteral("color-scheme");
// Dynamic property that marks a root already connected by follow().
const char* const followsProperty = "tallyfernFollowsAppearance";

constexpr uint portalDark = 1;
constexpr uint portalLight = 2;

// The setting's number. ReadOne answers it in a variant, the older Read in one more; anything
// but a non-negative integer is no answer.
std::optional<uint> colorSchemeOf(QVariant value)
{
    // Unwraps at most three nested QDBusVariant layers, so Read's variant-in-variant answer
    // reduces to the number.
    for (int depth = 0; depth < 3 && value.metaType() == QMetaType::fromType<QDBusVariant>(); ++depth)
        value = value.value<QDBusVariant>().variant();
    // Only integer types count: a signed −1 or a value above the uint maximum gives nullopt, and a
    // bool, double or string does too.
    switch (value.typeId()) {
    case QMetaType::UChar:
    case QMetaType::UShort:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::Int:
    case QMetaType::LongLong: {
        const qlonglong number = value.toLongLong();
        if (number >= 0 && number <= std::numeric_limits<uint>::max())
            return uint(number);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

std::optional<uint> colorSchemeOf(const QDBusMessage& reply)
{
    // Error replies and replies without arguments give no answer.
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return std::nullopt;
    return colorSchemeOf(reply.arguments().constFirst());
}

} // namespace

// The first call constructs the object, which installs its filter on qApp and starts the first
// portal read.
DesktopAppearance& DesktopAppearance::instance()
{
    // Never destroyed: a colour may be resolved while the application object is being torn down.
    static DesktopAppearance* const appearance = new DesktopAppearance;
    return *appearance;
}

DesktopAppearance::DesktopAppearance()
{
    // Taken from the palette, since the portal has not answered yet; later announcements emit only
    // on a real change from this.
    m_last = current();
    // Every event of the application passes the filter; it looks at one type and lets all through.
    qApp->installEventFilter(this);
    QDBusConnection bus = QDBusConnection::sessionBus();
    // Without a session bus nothing subscribes, and readPortal() then records no answer.
    if (bus.isConnected()) {
        // The bus finds the slot's parameter types by name, and a variant has its name only once
        // registered: without this the subscription fails until something else registers it.
        qRegisterMetaType<QDBusVariant>();
        // Named by the service, so only its owner's signals arrive.
        if (!bus.connect(portalService, portalPath, settingsInterface, QStringLiteral("SettingChanged"), this,
                SLOT(onSettingChanged(QString, QString, QDBusVariant))))
            qCWarning(lcUi) << "Could not follow the desktop's colour scheme";
    }
    readPortal();
}

// Precedence: override, then the portal's 1 or 2, then the palette.
Appearance DesktopAppearance::current() const
{
    if (m_override)
        return *m_override;
    return resolve(m_portalColorScheme, QGuiApplication::palette());
}

void DesktopAppearance::setOverride(std::optional<Appearance> appearance)
{
    m_override = appearance;
    // Setting an override equal to the current appearance emits nothing.
    announce();
}

void DesktopAppearance::refresh()
{
    readPortal();
}

// Any other portal value, 0 included, falls to the palette: a Window lightness of 0.12 under
// WindowText at 0.9 means dark.
Appearance DesktopAppearance::resolve(std::optional<uint> portalColorScheme, const QPalette& palette)
{
    if (portalColorScheme == portalDark)
        return Appearance::dark;
    if (portalColorScheme == portalLight)
        return Appearance::light;
    const bool darkWindow
        = palette.color(QPalette::Window).lightnessF() < palette.color(QPalette::WindowText).lightnessF();
    return darkWindow ? Appearance::dark : Appearance::light;
}

QPalette DesktopAppearance::palette(Appearance appearance)
{
    const QColor canvas = tallyfernCanvasColors().resolve(appearance);
    const QColor chrome = tallyfernChromeColors().resolve(appearance);
    const QColor panel = tallyfernPanelColors().resolve(appearance);
    const QColor field = tallyfernFieldColors().resolve(appearance);
    const QColor label = tallyfernLabel(appearance);
    const QColor secondary = tallyfernSecondaryLabel(appearance);

    // Bevel shades (light, mid, dark, shadow) are derived from the button colour.
    QPalette result(chrome, canvas);
    for (const QPalette::ColorGroup group : { QPalette::Active, QPalette::Inactive, QPalette::Disabled }) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? withOpacity(label, 0.4) : label;
        result.setColor(group, QPalette::Window, canvas);
        result.setColor(group, QPalette::Base, field);
        result.setColor(group, QPalette::AlternateBase, chrome);
        result.setColor(group, QPalette::Button, chrome);
        result.setColor(group, QPalette::WindowText, text);
        result.setColor(group, QPalette::Text, text);
        result.setColor(group, QPalette::ButtonText, text);
        result.setColor(group, QPalette::PlaceholderText, disabled ? withOpacity(secondary, 0.6) : secondary);
        result.setColor(group, QPalette::ToolTipBase, panel);
        result.setColor(group, QPalette::ToolTipText, label);
        result.setColor(group, QPalette::Highlight, tallyfernViolet());
        result.setColor(group, QPalette::HighlightedText, Qt::white);
        result.setColor(group, QPalette::Link, tallyfernViolet());
        result.setColor(group, QPalette::LinkVisited, tallyfernViolet());
    }
    return result;
}

void DesktopAppearance::follow(QWidget* root)
{
    DesktopAppearance& appearance = instance();
    // The palette is set on every call; only the connection is guarded against doubling.
    root->setPalette(palette(appearance.current()));
    if (root->property(followsProperty).toBool())
        return;
    root->setProperty(followsProperty, true);
    // The connection ends with `root`. A new palette repaints the widgets that use it.
    connect(&appearance, &DesktopAppearance::changed, root,
        [root] { root->setPalette(palette(DesktopAppearance::instance().current())); });
}

bool DesktopAppearance::eventFilter(QObject* watched, QEvent* event)
{
    // ApplicationPaletteChange sent to qApp is the only event used; returning false lets every
    // event through.
    if (event->type() == QEvent::ApplicationPaletteChange && watched == qApp)
        announce();
    return false;
}

void DesktopAppearance::onSettingChanged(const QString& settingNamespace, const QString& key, const QDBusVariant& value)
{
    // Other settings are ignored; an unreadable value clears the answer, so the palette decides
    // again.
    if (settingNamespace == appearanceNamespace && key == colorSchemeKey)
        setPortalColorScheme(colorSchemeOf(value.variant()));
}

void DesktopAppearance::readPortal()
{
    // Each read takes a new number; an answer carrying an older one is dropped.
    const quint64 generation = ++m_readGeneration;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        setPortalColorScheme(std::nullopt);
        return;
    }
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("ReadOne"));
    call << appearanceNamespace << colorSchemeKey;
    // The watcher is parented to this object and deleted by the callback with deleteLater().
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation != m_readGeneration)
            return;
        const QDBusMessage reply = done->reply();
        // A reply is parsed; ServiceUnknown means there is no portal at all; any other error tries
        // the older Read method under the same generation, so a newer read still supersedes it.
        if (reply.type() == QDBusMessage::ReplyMessage)
            setPortalColorScheme(colorSchemeOf(reply));
        else if (reply.errorName() == QDBusError::errorString(QDBusError::ServiceUnknown))
            setPortalColorScheme(std::nullopt);
        else
            readPortalWithRead(generation);
    });
}

// Portals before ReadOne offer only Read.
void DesktopAppearance::readPortalWithRead(quint64 generation)
{
    QDBusMessage call
        = QDBusMessage::createMethodCall(portalService, portalPath, settingsInterface, QStringLiteral("Read"));
    call << appearanceNamespace << colorSchemeKey;
    // Errors here clear the answer, because colorSchemeOf() rejects non-reply messages.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(call), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, generation](QDBusPendingCallWatcher* done) {
        done->deleteLater();
        if (generation == m_readGeneration)
            setPortalColorScheme(colorSchemeOf(done->reply()));
    });
}

void DesktopAppearance::setPortalColorScheme(std::optional<uint> value)
{
    m_portalColorScheme = value;
    announce();
}

// Every state change passes here; changed() fires only when current() differs from m_last.
void DesktopAppearance::announce()
{
    const Appearance now = current();
    if (m_last == now)
        return;
    m_last = now;
    emit changed();
}

} // namespace tallyfern
