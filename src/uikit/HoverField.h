#pragma once

#include <optional>
#include <utility>

namespace tallyfern {

// The one thing under the pointer among a group of controls (rows, day cells, footer buttons).
// Enter and leave reports of neighbouring controls can arrive in either order, so a leave clears
// the field only while it still names the control that left: a late leave of the control the
// pointer came from never clears the one it has entered.
template <class T> class HoverField {
public:
    const std::optional<T>& value() const { return m_value; }
    bool is(const T& candidate) const { return m_value && *m_value == candidate; }

    void enter(T value) { m_value = std::move(value); }
    void leave(const T& value)
    {
        if (is(value))
            m_value.reset();
    }
    void clear() { m_value.reset(); }

    friend bool operator==(const HoverField&, const HoverField&) = default;

private:
    std::optional<T> m_value;
};

} // namespace tallyfern
