#pragma once

#include <csignal>
#include <sys/resource.h>

namespace tallyfern {

// While it lives, no file of the process may grow past `bytes`: a longer write is cut short and
// then fails with EFBIG (the signal that would end the process is ignored meanwhile), as when the
// disk fills up. Tests use it to make a write fail even as root, where permissions do not. Output
// that the test run writes to a file in this time is cut as well.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_saved);
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_saved;
        limit.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_saved);
        std::signal(SIGXFSZ, m_signal);
    }

    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit m_saved {};
    void (*m_signal)(int) = nullptr;
};

} // namespace tallyfern
