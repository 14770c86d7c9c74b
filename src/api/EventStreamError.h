#pragma once

#include <QHashFunctions>
#include <QtGlobal>

#include <exception>

namespace tallyfern {

// The failures of the event stream that are neither an APIError nor a cancellation. It carries no
// text of its own; two errors are equal when their cases are.
class EventStreamError : public std::exception {
public:
    enum class Kind {
        // A 200 answer that is not an event stream.
        notAnEventStream,
        // No line arrived for too long on an open stream.
        stalled,
    };

    explicit EventStreamError(Kind kind)
        : m_kind(kind)
    { }
    static EventStreamError notAnEventStream() { return EventStreamError(Kind::notAnEventStream); }
    static EventStreamError stalled() { return EventStreamError(Kind::stalled); }

    Kind kind() const { return m_kind; }
    const char* what() const noexcept override;

    friend bool operator==(const EventStreamError& lhs, const EventStreamError& rhs)
    {
        return lhs.m_kind == rhs.m_kind;
    }
    friend size_t qHash(const EventStreamError& error, size_t seed = 0) noexcept
    {
        return ::qHash(int(error.m_kind), seed);
    }

private:
    Kind m_kind;
};

} // namespace tallyfern
