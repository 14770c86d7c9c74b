#pragma once

#include "NetworkMonitor.h"

#include <functional>
#include <memory>

namespace tallyfern {

// A network monitor the test drives: it counts starts and cancels into a record that outlives
// it, and reports whatever the test tells it to.
class FakeNetworkMonitor final : public NetworkMonitor {
public:
    struct Record {
        int made = 0;
        int starts = 0;
        int cancels = 0;
        FakeNetworkMonitor* latest = nullptr;
    };

    explicit FakeNetworkMonitor(std::shared_ptr<Record> record)
        : m_record(std::move(record))
    { }
    ~FakeNetworkMonitor() override
    {
        if (m_record->latest == this)
            m_record->latest = nullptr;
    }

    // Makes monitors that count into `record`.
    static std::function<std::unique_ptr<NetworkMonitor>()> factory(std::shared_ptr<Record> record)
    {
        return [record] {
            ++record->made;
            auto monitor = std::make_unique<FakeNetworkMonitor>(record);
            record->latest = monitor.get();
            return monitor;
        };
    }

    void start() override { ++m_record->starts; }
    void cancel() override { ++m_record->cancels; }
    void report(bool satisfied) { emit pathChanged(satisfied); }

private:
    std::shared_ptr<Record> m_record;
};

} // namespace tallyfern
