#pragma once

#include <QUuid>

namespace tallyfern {

// Where every new identifier comes from (request ids, idempotency keys, batch ids, session ids), so
// tests can predict them. Runs on the main thread.
class UuidSource {
public:
    virtual ~UuidSource() = default;
    // A fresh version-4 UUID.
    virtual QUuid next() = 0;
};

// Random UUIDs from the system's generator.
class SystemUuidSource final : public UuidSource {
public:
    QUuid next() override { return QUuid::createUuid(); }
};

} // namespace tallyfern
