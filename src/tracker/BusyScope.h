#pragma once

#include "TrackerStateWriter.h"

#include <QObject>
#include <QPointer>

namespace tallyfern {

// Holds one published busy flag (a command runs, an idle decision is being resolved) for the
// lifetime of a command: set when made, cleared when the command's frame ends however it ends, as
// the flag's last change. Nothing is written once `owner` (the model the writer belongs to) is gone.
class BusyScope {
public:
    using Flag = void (TrackerStateWriter::*)(bool);

    BusyScope(QObject& owner, TrackerStateWriter& writer, Flag flag)
        : m_owner(&owner)
        , m_writer(&writer)
        , m_flag(flag)
    {
        (writer.*flag)(true);
    }
    // Hands the flag over: only the new scope clears it.
    BusyScope(BusyScope&& other) noexcept
        : m_owner(other.m_owner)
        , m_writer(other.m_writer)
        , m_flag(other.m_flag)
    {
        other.m_owner.clear();
    }
    ~BusyScope()
    {
        if (m_owner)
            (m_writer->*m_flag)(false);
    }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;
    BusyScope& operator=(BusyScope&&) = delete;

private:
    QPointer<QObject> m_owner;
    TrackerStateWriter* m_writer;
    Flag m_flag;
};

} // namespace tallyfern
