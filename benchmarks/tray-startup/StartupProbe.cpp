// Starts a tray program once and measures it:
//
//   tray_startup_probe --notes FIFO [--settle-ms MS] [--timeout-ms MS] [--report FILE] [--descendants]
//                      -- CMD [ARG...]
//
// "start" is the time from just before CMD is spawned to the moment the status-notifier watcher
// received the program's first RegisterStatusNotifierItem call (the watcher writes lines
// "<pid> <CLOCK_MONOTONIC ns> <item>" to FIFO; only CMD's own process counts, or with
// --descendants any process below it, for a CMD that wraps the program, like perf or strace).
// With --settle-ms, the probe then leaves the program alone that long and reads its memory ("rss"
// is VmRSS, "pss" the proportional share from smaps_rollup, both KiB) and the CPU time it used in
// the last second of that wait ("idle_cpu", ms: near 0 when it was idle). "items" counts the
// registrations the program made until then. Then the probe sends SIGTERM to CMD's process group,
// waits for CMD to end (SIGKILL after 10 s) and prints one line of figures, to FILE when given
// (appended), else to stdout. Exit status 0, or 1 when CMD ended or did not register in time.
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace {

using Nanoseconds = long long;
constexpr Nanoseconds perMillisecond = 1'000'000;

Nanoseconds now()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<Nanoseconds>(t.tv_sec) * 1'000 * perMillisecond + t.tv_nsec;
}

[[noreturn]] void fail(const std::string& message)
{
    std::fprintf(stderr, "tray_startup_probe: %s\n", message.c_str());
    std::exit(1);
}

struct Options {
    std::string notes;
    std::string report;
    long settleMs = 0;
    long timeoutMs = 30'000;
    bool descendants = false;
    std::vector<char*> command;
};

Options parse(int argc, char* argv[])
{
    Options options;
    int i = 1;
    for (; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--descendants") {
            options.descendants = true;
            continue;
        }
        if (i + 1 >= argc)
            fail("missing value for " + argument);
        const std::string value = argv[++i];
        if (argument == "--notes")
            options.notes = value;
        else if (argument == "--report")
            options.report = value;
        else if (argument == "--settle-ms")
            options.settleMs = std::stol(value);
        else if (argument == "--timeout-ms")
            options.timeoutMs = std::stol(value);
        else
            fail("unknown option " + argument);
    }
    for (; i < argc; ++i)
        options.command.push_back(argv[i]);
    options.command.push_back(nullptr);
    if (options.notes.empty() || options.command.size() < 2)
        fail("usage: tray_startup_probe --notes FIFO [--settle-ms MS] [--timeout-ms MS] [--report FILE] "
             "[--descendants] -- CMD [ARG...]");
    return options;
}

pid_t parentOf(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The command name is in parentheses and may hold spaces; the state and the parent follow it.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string state;
    pid_t parent = 0;
    fields >> state >> parent;
    return parent;
}

struct Registration {
    pid_t pid = 0;
    Nanoseconds at = 0;
};

// The watcher's lines about the program's processes, as they come.
class RegistrationNotes {
public:
    RegistrationNotes(const std::string& path, bool descendants)
        : m_fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC))
        , m_descendants(descendants)
    {
        if (m_fd < 0)
            fail("cannot open " + path + ": " + std::strerror(errno));
        // Lines of earlier runs are no news.
        char buffer[4096];
        while (::read(m_fd, buffer, sizeof buffer) > 0) { }
    }

    // The program's next registration; nullopt at the deadline. Fails when the program ends first.
    // With orUnknown, a registration whose sender had left the bus before the watcher could ask
    // for its process (pid 0) counts too: one program runs at a time, so it can only be this one's.
    std::optional<Registration> next(pid_t program, Nanoseconds deadline, bool orUnknown = false)
    {
        while (true) {
            while (const std::optional<std::string> line = nextLine()) {
                std::istringstream fields(*line);
                Registration registration;
                if (fields >> registration.pid >> registration.at
                    && (belongsTo(registration.pid, program) || (orUnknown && registration.pid == 0)))
                    return registration;
            }
            int status = 0;
            if (::waitpid(program, &status, WNOHANG) == program)
                fail("the program ended before its tray item registered (wait status " + std::to_string(status) + ")");
            const Nanoseconds left = deadline - now();
            if (left <= 0)
                return std::nullopt;
            // A short wait at most, so that a program that dies is noticed.
            pollfd ready { .fd = m_fd, .events = POLLIN, .revents = 0 };
            ::poll(&ready, 1, static_cast<int>(std::min<Nanoseconds>(left / perMillisecond + 1, 100)));
        }
    }

    // How many more registrations the program makes until the deadline.
    int countUntil(pid_t program, Nanoseconds deadline)
    {
        int count = 0;
        while (next(program, deadline, true))
            ++count;
        return count;
    }

private:
    bool belongsTo(pid_t pid, pid_t program) const
    {
        if (!m_descendants)
            return pid == program;
        for (int depth = 0; pid > 1 && depth < 64; ++depth, pid = parentOf(pid)) {
            if (pid == program)
                return true;
        }
        return false;
    }

    std::optional<std::string> nextLine()
    {
        char buffer[4096];
        ssize_t count = 0;
        while ((count = ::read(m_fd, buffer, sizeof buffer)) > 0)
            m_pending.append(buffer, static_cast<size_t>(count));
        const size_t end = m_pending.find('\n');
        if (end == std::string::npos)
            return std::nullopt;
        std::string line = m_pending.substr(0, end);
        m_pending.erase(0, end + 1);
        return line;
    }

    int m_fd;
    bool m_descendants;
    std::string m_pending;
};

// A "Key:   1234 kB" field of a /proc file, in KiB; -1 when absent.
long procField(const std::string& path, const std::string& key)
{
    std::ifstream file(path);
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind(key + ":", 0) == 0)
            return std::stol(line.substr(key.size() + 1));
    }
    return -1;
}

// utime + stime of the process, in milliseconds.
long cpuMilliseconds(pid_t pid)
{
    std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
    const std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // Fields 14 and 15; the command name (field 2) is in parentheses and may hold spaces.
    std::istringstream fields(stat.substr(stat.rfind(')') + 1));
    std::string field;
    long utime = 0;
    long stime = 0;
    for (int index = 3; fields >> field && index <= 15; ++index) {
        if (index == 14)
            utime = std::stol(field);
        else if (index == 15)
            stime = std::stol(field);
    }
    return (utime + stime) * 1000 / sysconf(_SC_CLK_TCK);
}

// Ends the program's process group, gently first; returns the program's wait status.
int terminate(pid_t program)
{
    ::kill(-program, SIGTERM);
    const int pidFd = static_cast<int>(::syscall(SYS_pidfd_open, program, 0));
    if (pidFd >= 0) {
        pollfd ended { .fd = pidFd, .events = POLLIN, .revents = 0 };
        if (::poll(&ended, 1, 10'000) == 0)
            ::kill(-program, SIGKILL);
        ::close(pidFd);
    }
    int status = 0;
    while (::waitpid(program, &status, 0) < 0 && errno == EINTR) { }
    return status;
}

std::string describe(int status)
{
    return WIFEXITED(status) ? "exit=" + std::to_string(WEXITSTATUS(status))
                             : "signal=" + std::to_string(WTERMSIG(status));
}

} // namespace

int main(int argc, char* argv[])
{
    const Options options = parse(argc, argv);
    RegistrationNotes notes(options.notes, options.descendants);

    // A process group of its own, so that the end reaches a wrapper and what it started alike.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attributes, 0);
    const Nanoseconds spawnedAt = now();
    pid_t program = 0;
    if (const int error
        = ::posix_spawnp(&program, options.command[0], nullptr, &attributes, options.command.data(), environ))
        fail(std::string("cannot start ") + options.command[0] + ": " + std::strerror(error));
    posix_spawnattr_destroy(&attributes);

    const std::optional<Registration> first = notes.next(program, spawnedAt + options.timeoutMs * perMillisecond);
    if (!first) {
        terminate(program);
        fail("no tray item of the program registered within " + std::to_string(options.timeoutMs) + " ms");
    }

    int items = 1;
    long rss = -1;
    long pss = -1;
    long idleCpu = -1;
    if (options.settleMs > 0) {
        const Nanoseconds settledAt = first->at + options.settleMs * perMillisecond;
        items += notes.countUntil(program, settledAt - std::min(options.settleMs, 1000L) * perMillisecond);
        const long cpuBefore = cpuMilliseconds(first->pid);
        items += notes.countUntil(program, settledAt);
        idleCpu = cpuMilliseconds(first->pid) - cpuBefore;
        const std::string proc = "/proc/" + std::to_string(first->pid);
        rss = procField(proc + "/status", "VmRSS");
        pss = procField(proc + "/smaps_rollup", "Pss");
    }
    const int status = terminate(program);

    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(1);
    line << "start_ms=" << static_cast<double>(first->at - spawnedAt) / perMillisecond << " rss_kib=" << rss
         << " pss_kib=" << pss << " idle_cpu_ms=" << idleCpu << " items=" << items << ' ' << describe(status) << '\n';
    if (options.report.empty()) {
        std::fputs(line.str().c_str(), stdout);
    } else {
        std::ofstream report(options.report, std::ios::app);
        report << line.str();
    }
    return 0;
}
