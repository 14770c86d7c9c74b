#pragma once

#include "Instant.h"

#include <QHashFunctions>

#include <optional>
#include <vector>

namespace tallyfern {

// Folds the fields of a value record into one hash, in field order. An absent optional hashes
// differently from any present value; a list contributes its length and each element.
class RecordHash {
public:
    explicit RecordHash(size_t seed)
        : m_seed(seed)
    { }

    size_t value() const { return m_seed; }

    RecordHash& add(bool flag) { return mix(int(flag)); }
    RecordHash& add(Instant instant) { return mix(instant.seconds()).mix(instant.nanoseconds()); }

    template <class T> RecordHash& add(const std::optional<T>& value)
    {
        add(value.has_value());
        if (value)
            add(*value);
        return *this;
    }

    template <class T> RecordHash& add(const std::vector<T>& values)
    {
        mix(qsizetype(values.size()));
        for (const T& value : values)
            add(value);
        return *this;
    }

    template <class T> RecordHash& add(const T& value) { return mix(value); }

private:
    template <class T> RecordHash& mix(const T& value)
    {
        m_seed = qHashMulti(m_seed, value);
        return *this;
    }

    size_t m_seed;
};

} // namespace tallyfern
