#include "X11IdleQuery.h"

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

#include <limits>

namespace tallyfern {

struct X11IdleQuery::Connection {
    Display* display = nullptr;
    XScreenSaverInfo* info = nullptr;

    ~Connection()
    {
        if (info)
            XFree(info);
        if (display)
            XCloseDisplay(display);
    }
};

std::unique_ptr<X11IdleQuery> X11IdleQuery::open()
{
    auto connection = std::make_unique<Connection>();
    connection->display = XOpenDisplay(nullptr);
    if (!connection->display)
        return nullptr;
    int eventBase = 0;
    int errorBase = 0;
    if (!XScreenSaverQueryExtension(connection->display, &eventBase, &errorBase))
        return nullptr;
    connection->info = XScreenSaverAllocInfo();
    if (!connection->info)
        return nullptr;
    return std::unique_ptr<X11IdleQuery>(new X11IdleQuery(std::move(connection)));
}

X11IdleQuery::X11IdleQuery(std::unique_ptr<Connection> connection)
    : m_connection(std::move(connection))
{ }

X11IdleQuery::~X11IdleQuery() = default;

std::optional<std::chrono::milliseconds> X11IdleQuery::idleTime() const
{
    Display* display = m_connection->display;
    if (!XScreenSaverQueryInfo(display, DefaultRootWindow(display), m_connection->info))
        return std::nullopt;
    const unsigned long idle = m_connection->info->idle;
    constexpr auto most = static_cast<unsigned long>(std::numeric_limits<std::chrono::milliseconds::rep>::max());
    return std::chrono::milliseconds(static_cast<std::chrono::milliseconds::rep>(idle > most ? most : idle));
}

} // namespace tallyfern
