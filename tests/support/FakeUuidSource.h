#pragma once

#include "UuidSource.h"

#include <QString>

namespace tallyfern {

// Hands out 00000000-0000-4000-8000-000000000001, …-000000000002, … in order: valid version-4
// UUIDs that a test can name in advance.
class FakeUuidSource final : public UuidSource {
public:
    QUuid next() override { return nth(++m_count); }
    static QUuid nth(quint64 n)
    {
        return QUuid::fromString(QStringLiteral("00000000-0000-4000-8000-%1").arg(n, 12, 16, QLatin1Char('0')));
    }
    quint64 count() const { return m_count; }

private:
    quint64 m_count = 0;
};

} // namespace tallyfern
