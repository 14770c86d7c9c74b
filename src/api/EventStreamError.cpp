#include "EventStreamError.h"

namespace tallyfern {

const char* EventStreamError::what() const noexcept
{
    switch (m_kind) {
    case Kind::notAnEventStream:
        return "EventStreamError.notAnEventStream";
    case Kind::stalled:
        return "EventStreamError.stalled";
    }
    return "EventStreamError";
}

} // namespace tallyfern
