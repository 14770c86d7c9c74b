#include "X11KeyGrabber.h"

#include "MacKeyCodes.h"

#include <QObject>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <thread>
#include <vector>

namespace tallyfern {

namespace {

constexpr std::array<quint16, 4> lockVariants { 0, MacKeyCodes::xLock, MacKeyCodes::xNumLock,
    MacKeyCodes::xLock | MacKeyCodes::xNumLock };

struct Grab {
    xcb_keycode_t keyCode;
    quint16 modifiers;
};

using EventPointer = std::unique_ptr<xcb_generic_event_t, decltype(&std::free)>;

} // namespace

// Threads: libxcb serialises every use of a connection internally. The main thread sends requests
// on it (grabs, keymap queries, the wake-up at the end); the reader thread alone waits for its
// events. Everything else here belongs to the main thread, except what is marked shared.
struct X11KeyGrabber::Impl {
    // Set before the reader starts and never changed afterwards.
    xcb_connection_t* connection = nullptr;
    xcb_window_t root = XCB_NONE;
    // A window of ours that nobody sees, to which the main thread sends the message that ends the
    // reader's wait.
    xcb_window_t wakeWindow = XCB_NONE;
    std::thread reader;

    // Shared. Counts the grabs placed and released; each press carries the count from when the
    // reader saw it, so that a press of a grab since replaced or released is dropped.
    std::atomic<quint64> generation { 0 };
    std::atomic<bool> stopping { false };

    // Receives the reader's posts; lives on the main thread.
    QObject mainThread;
    xcb_key_symbols_t* symbols = nullptr;
    // While a grab is wanted: its binding, its handlers, and the key grabs that hold it (none after
    // a keymap change it could not follow).
    std::optional<ShortcutBinding> binding;
    std::vector<Grab> grabs;
    GrabStatus status = GrabStatus::Unavailable;
    KeyPressHandler onPress;
    GrabStatusHandler onStatusChange;

    bool usable() const { return symbols && !xcb_connection_has_error(connection); }
    std::vector<xcb_keycode_t> keyCodes(xcb_keysym_t keysym) const;
    GrabStatus place(const ShortcutBinding& wanted);
    void ungrab();
    std::optional<ShortcutBinding::KeyEvent> translate(quint8 xKeyCode, quint16 xState) const;

    // Reader thread.
    void readEvents();
    // Main thread, posted by the reader.
    void deliverPress(quint64 pressGeneration, quint8 xKeyCode, quint16 xState);
    void followKeymap(xcb_mapping_notify_event_t change);
    void loseConnection();
    void report(GrabStatus changed);

    void stopReader();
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

GrabStatus X11KeyGrabber::Impl::place(const ShortcutBinding& wanted)
{
    const std::optional<quint32> keysym = MacKeyCodes::keysym(wanted.keyCode);
    const std::optional<quint16> modifiers = MacKeyCodes::xModifiers(wanted.modifiers);
    if (!keysym || !modifiers)
        return GrabStatus::Failed;

    std::vector<Grab> placed;
    std::vector<xcb_void_cookie_t> cookies;
    for (const xcb_keycode_t keyCode : keyCodes(*keysym)) {
        for (const quint16 locks : lockVariants) {
            placed.push_back({ keyCode, static_cast<quint16>(*modifiers | locks) });
            cookies.push_back(xcb_grab_key_checked(
                connection, 0, root, placed.back().modifiers, keyCode, XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_SYNC));
        }
    }
    bool refused = placed.empty();
    for (const xcb_void_cookie_t cookie : cookies) {
        if (xcb_generic_error_t* error = xcb_request_check(connection, cookie)) {
            refused = true;
            std::free(error);
        }
    }
    grabs = std::move(placed);
    if (refused) {
        // Ungrabbing touches only our own grabs, never those of the program that holds the key.
        ungrab();
        return GrabStatus::Failed;
    }
    return GrabStatus::Grabbed;
}

void X11KeyGrabber::Impl::ungrab()
{
    for (const Grab& grab : grabs)
        xcb_ungrab_key(connection, grab.keyCode, root, grab.modifiers);
    xcb_flush(connection);
    grabs.clear();
}

std::optional<ShortcutBinding::KeyEvent> X11KeyGrabber::Impl::translate(quint8 xKeyCode, quint16 xState) const
{
    if (!symbols)
        return std::nullopt;
    const std::optional<quint16> keyCode = MacKeyCodes::macKeyCode(xcb_key_symbols_get_keysym(symbols, xKeyCode, 0));
    if (!keyCode)
        return std::nullopt;
    return ShortcutBinding::KeyEvent { *keyCode, MacKeyCodes::modifierFlags(xState) };
}

void X11KeyGrabber::Impl::readEvents()
{
    // Ends when the connection breaks (no event any more) or at the wake-up message.
    while (xcb_generic_event_t* next = xcb_wait_for_event(connection)) {
        const EventPointer event(next, &std::free);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS: {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            // The keyboard is frozen until this answer; the press then goes on as if never grabbed.
            xcb_allow_events(connection, XCB_ALLOW_REPLAY_KEYBOARD, press->time);
            xcb_flush(connection);
            const quint64 pressGeneration = generation.load();
            const quint8 keyCode = press->detail;
            const quint16 state = press->state;
            QMetaObject::invokeMethod(
                &mainThread, [this, pressGeneration, keyCode, state] { deliverPress(pressGeneration, keyCode, state); },
                Qt::QueuedConnection);
            break;
        }
        case XCB_MAPPING_NOTIFY: {
            const auto change = *reinterpret_cast<const xcb_mapping_notify_event_t*>(event.get());
            QMetaObject::invokeMethod(
                &mainThread, [this, change] { followKeymap(change); }, Qt::QueuedConnection);
            break;
        }
        case XCB_CLIENT_MESSAGE:
            if (stopping.load())
                return;
            break;
        default:
            break;
        }
    }
    QMetaObject::invokeMethod(
        &mainThread, [this] { loseConnection(); }, Qt::QueuedConnection);
}

void X11KeyGrabber::Impl::deliverPress(quint64 pressGeneration, quint8 xKeyCode, quint16 xState)
{
    if (pressGeneration != generation.load() || !onPress)
        return;
    if (const auto keyEvent = translate(xKeyCode, xState)) {
        // A handler may release the grab, which drops the stored one.
        const KeyPressHandler handler = onPress;
        handler(*keyEvent);
    }
}

void X11KeyGrabber::Impl::followKeymap(xcb_mapping_notify_event_t change)
{
    xcb_refresh_keyboard_mapping(symbols, &change);
    if (!binding || status == GrabStatus::Unavailable || !usable())
        return;
    // The combination may sit on other key codes now.
    ungrab();
    report(place(*binding));
}

void X11KeyGrabber::Impl::loseConnection()
{
    if (!binding || status == GrabStatus::Unavailable)
        return;
    grabs.clear();
    report(GrabStatus::Unavailable);
}

void X11KeyGrabber::Impl::report(GrabStatus changed)
{
    if (changed == status)
        return;
    status = changed;
    if (onStatusChange) {
        const GrabStatusHandler handler = onStatusChange;
        handler(changed);
    }
}

void X11KeyGrabber::Impl::stopReader()
{
    if (!reader.joinable())
        return;
    stopping = true;
    xcb_client_message_event_t message {};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = wakeWindow;
    message.type = XCB_ATOM_NONE;
    // With no event mask the server hands the message to the window's creator: our reader.
    xcb_send_event(connection, 0, wakeWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&message));
    xcb_flush(connection);
    reader.join();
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
    m_impl->wakeWindow = xcb_generate_id(m_impl->connection);
    xcb_create_window(m_impl->connection, 0, m_impl->wakeWindow, m_impl->root, 0, 0, 1, 1, 0,
        XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_flush(m_impl->connection);
    m_impl->symbols = xcb_key_symbols_alloc(m_impl->connection);
    m_impl->reader = std::thread([impl = m_impl.get()] { impl->readEvents(); });
}

X11KeyGrabber::~X11KeyGrabber()
{
    release();
    m_impl->stopReader();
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

GrabStatus X11KeyGrabber::grab(
    const ShortcutBinding& binding, KeyPressHandler onPress, GrabStatusHandler onStatusChange)
{
    release();
    if (!isAvailable())
        return GrabStatus::Unavailable;
    // Presses the reader sees from here on belong to this grab.
    ++m_impl->generation;
    const GrabStatus result = m_impl->place(binding);
    if (result != GrabStatus::Grabbed)
        return result;
    m_impl->binding = binding;
    m_impl->status = GrabStatus::Grabbed;
    m_impl->onPress = std::move(onPress);
    m_impl->onStatusChange = std::move(onStatusChange);
    return GrabStatus::Grabbed;
}

void X11KeyGrabber::release()
{
    if (!m_impl->binding)
        return;
    ++m_impl->generation;
    if (m_impl->usable())
        m_impl->ungrab();
    m_impl->grabs.clear();
    m_impl->binding.reset();
    m_impl->status = GrabStatus::Unavailable;
    m_impl->onPress = nullptr;
    m_impl->onStatusChange = nullptr;
}

std::optional<ShortcutBinding::KeyEvent> X11KeyGrabber::translate(quint8 xKeyCode, quint16 xState) const
{
    return m_impl->translate(xKeyCode, xState);
}

} // namespace tallyfern
