#include "X11KeyGrabber.h"

#include "MacKeyCodes.h"

#include <QSocketNotifier>
#include <QTimer>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <cstdlib>
#include <vector>

namespace tallyfern {

namespace {

constexpr std::array<quint16, 4> lockVariants { 0, MacKeyCodes::xLock, MacKeyCodes::xNumLock,
    MacKeyCodes::xLock | MacKeyCodes::xNumLock };

struct Grab {
    xcb_keycode_t keyCode;
    quint16 modifiers;
};

} // namespace

struct X11KeyGrabber::Impl {
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    xcb_key_symbols_t* symbols = nullptr;
    std::unique_ptr<QSocketNotifier> notifier;
    // Only while a grab is in place.
    std::optional<ShortcutBinding> binding;
    std::vector<Grab> grabs;
    KeyPressHandler handler;

    bool usable() const { return symbols && !xcb_connection_has_error(connection); }
    std::vector<xcb_keycode_t> keyCodes(xcb_keysym_t keysym) const;
    void ungrab(const std::vector<Grab>& grabs) const;
    void readEvents(X11KeyGrabber& owner);
};

std::vector<xcb_keycode_t> X11KeyGrabber::Impl::keyCodes(xcb_keysym_t keysym) const
{
    std::vector<xcb_keycode_t> result;
    xcb_keycode_t* codes = xcb_key_symbols_get_keycode(symbols, keysym);
    for (xcb_keycode_t* code = codes; code && *code != XCB_NO_SYMBOL; ++code)
        result.push_back(*code);
    std::free(codes);
    return result;
}

void X11KeyGrabber::Impl::ungrab(const std::vector<Grab>& list) const
{
    for (const Grab& grab : list)
        xcb_ungrab_key(connection, grab.keyCode, root, grab.modifiers);
    xcb_flush(connection);
}

void X11KeyGrabber::Impl::readEvents(X11KeyGrabber& owner)
{
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection)) {
        const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> owned(event, &std::free);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<xcb_key_press_event_t*>(event);
            // The keyboard is frozen until this answer; the press then goes on as if never grabbed.
            xcb_allow_events(connection, XCB_ALLOW_REPLAY_KEYBOARD, press->time);
            xcb_flush(connection);
            if (!handler)
                break;
            if (const auto keyEvent = owner.translate(press->detail, press->state))
                handler(*keyEvent);
            break;
        }
        case XCB_MAPPING_NOTIFY:
            xcb_refresh_keyboard_mapping(symbols, reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            // The combination may sit on other key codes now.
            if (binding) {
                const ShortcutBinding current = *binding;
                owner.grab(current, handler);
            }
            break;
        default:
            break;
        }
    }
    if (xcb_connection_has_error(connection))
        notifier->setEnabled(false);
}

X11KeyGrabber::X11KeyGrabber(const QByteArray& displayName, bool waylandSession)
    : m_impl(std::make_unique<Impl>())
{
    if (waylandSession)
        return;
    int screenNumber = 0;
    m_impl->connection = xcb_connect(displayName.isEmpty() ? nullptr : displayName.constData(), &screenNumber);
    if (xcb_connection_has_error(m_impl->connection))
        return;
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_impl->connection));
    for (int index = 0; index < screenNumber && screens.rem > 0; ++index)
        xcb_screen_next(&screens);
    if (screens.rem == 0)
        return;
    m_impl->root = screens.data->root;
    m_impl->symbols = xcb_key_symbols_alloc(m_impl->connection);
    m_impl->notifier
        = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_impl->connection), QSocketNotifier::Read);
    QObject::connect(m_impl->notifier.get(), &QSocketNotifier::activated, m_impl->notifier.get(),
        [this] { m_impl->readEvents(*this); });
}

X11KeyGrabber::~X11KeyGrabber()
{
    release();
    m_impl->notifier.reset();
    if (m_impl->symbols)
        xcb_key_symbols_free(m_impl->symbols);
    if (m_impl->connection)
        xcb_disconnect(m_impl->connection);
}

bool X11KeyGrabber::isWaylandSession()
{
    return !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")
        || qEnvironmentVariable("XDG_SESSION_TYPE").compare(QLatin1String("wayland"), Qt::CaseInsensitive) == 0;
}

bool X11KeyGrabber::isAvailable() const
{
    return m_impl->usable();
}

GrabStatus X11KeyGrabber::grab(const ShortcutBinding& binding, KeyPressHandler onPress)
{
    release();
    if (!isAvailable())
        return GrabStatus::Unavailable;
    const std::optional<quint32> keysym = MacKeyCodes::keysym(binding.keyCode);
    const std::optional<quint16> modifiers = MacKeyCodes::xModifiers(binding.modifiers);
    if (!keysym || !modifiers)
        return GrabStatus::Failed;

    std::vector<Grab> grabs;
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keyCode : m_impl->keyCodes(*keysym)) {
        for (const quint16 locks : lockVariants) {
            grabs.push_back({ keyCode, static_cast<quint16>(*modifiers | locks) });
            cookies.push_back(xcb_grab_key_checked(m_impl->connection, 0, m_impl->root, grabs.back().modifiers, keyCode,
                XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        }
    }
    bool refused = grabs.empty();
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(m_impl->connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    // Checking the requests may have queued events without waking the notifier.
    QTimer::singleShot(0, m_impl->notifier.get(), [this] { m_impl->readEvents(*this); });
    if (refused) {
        m_impl->ungrab(grabs);
        return GrabStatus::Failed;
    }
    m_impl->binding = binding;
    m_impl->grabs = std::move(grabs);
    m_impl->handler = std::move(onPress);
    return GrabStatus::Grabbed;
}

void X11KeyGrabber::release()
{
    if (!m_impl->binding)
        return;
    m_impl->ungrab(m_impl->grabs);
    m_impl->grabs.clear();
    m_impl->binding.reset();
    m_impl->handler = nullptr;
}

std::optional<ShortcutBinding::KeyEvent> X11KeyGrabber::translate(quint8 xKeyCode, quint16 xState) const
{
    if (!m_impl->symbols)
        return std::nullopt;
    const std::optional<quint16> keyCode
        = MacKeyCodes::macKeyCode(xcb_key_symbols_get_keysym(m_impl->symbols, xKeyCode, 0));
    if (!keyCode)
        return std::nullopt;
    return ShortcutBinding::KeyEvent { *keyCode, MacKeyCodes::modifierFlags(xState) };
}

} // namespace tallyfern
