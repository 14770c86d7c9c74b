#pragma once

#include "Instant.h"

#include <QObject>

#include <memory>

namespace tallyfern {

class Clock;

// The one-second redraw of running durations: one tick shared by everything on screen that shows
// one, on the injected clock, running only while something asks for it. Main thread only; the
// clock outlives it.
class SecondTicker : public QObject {
    Q_OBJECT

public:
    explicit SecondTicker(Clock& clock, QObject* parent = nullptr);
    ~SecondTicker() override;

    Clock& clock() const { return m_clock; }

    // Whether `owner` wants ticks now; the ticker runs while any owner does. An owner that is
    // destroyed stops wanting.
    void setWanted(const QObject* owner, bool wanted);
    bool isRunning() const;

signals:
    // Once a second while running, with the clock's time.
    void ticked(Instant now);

private:
    struct Loop;
    Clock& m_clock;
    std::unique_ptr<Loop> m_loop;
};

} // namespace tallyfern
