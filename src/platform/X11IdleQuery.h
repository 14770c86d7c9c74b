#pragma once

#include <chrono>
#include <memory>
#include <optional>

namespace tallyfern {

// The X server's own idle counter (the MIT-SCREEN-SAVER extension), read over a display connection
// of our own so that nothing here touches the toolkit's connection. Main thread only.
class X11IdleQuery {
public:
    // Connects to the display named by DISPLAY; nullptr when there is none or the server lacks the
    // extension.
    static std::unique_ptr<X11IdleQuery> open();
    ~X11IdleQuery();
    X11IdleQuery(const X11IdleQuery&) = delete;
    X11IdleQuery& operator=(const X11IdleQuery&) = delete;

    // The time since the server last saw input from any device; nullopt when the query fails.
    std::optional<std::chrono::milliseconds> idleTime() const;

private:
    struct Connection;
    explicit X11IdleQuery(std::unique_ptr<Connection> connection);

    std::unique_ptr<Connection> m_connection;
};

} // namespace tallyfern
