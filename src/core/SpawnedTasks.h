#pragma once

#include "CancelToken.h"
#include "Spawn.h"

#include <cstddef>
#include <functional>
#include <memory>

#include <QtGlobal>

namespace tallyfern {

// The tasks spawn() starts while an object of this class exists, counted from the call to spawn()
// until the task has ended, so that a program can end them before its event loop returns: a
// coroutine frame suspended on a wait that nobody ends any more is never freed. At most one
// exists at a time; without one, spawn() counts nothing. Main thread only.
class SpawnedTasks {
public:
    SpawnedTasks();
    ~SpawnedTasks();
    SpawnedTasks(const SpawnedTasks&) = delete;
    SpawnedTasks& operator=(const SpawnedTasks&) = delete;

    // Tasks spawned and not yet ended, those still waiting for their start included.
    std::size_t runningCount() const;
    // Cancels every running task, and from now on every task spawned, as it is spawned.
    void cancelAll();
    bool isCancellingAll() const;
    // Calls `ended` once no task runs: at once when none runs now, else as the last one ends,
    // inside the end of that task; like a cancel callback it only records and posts.
    void whenAllEnded(std::function<void()> ended);

private:
    friend class TaskHandle;
    friend TaskHandle spawn(TaskBody body);
    struct Registry;
    // Where a task counts while it runs.
    struct Enrolment {
        std::weak_ptr<Registry> registry;
        quint64 id = 0;
    };

    // The registry of the object that exists now; none when there is none.
    static std::weak_ptr<Registry>& current();
    // Counts the task with `token` in the current registry, if any, cancelling the token when
    // that registry cancels everything.
    static Enrolment enrol(const CancelToken& token);
    // The enrolled task has ended.
    static void ended(const Enrolment& enrolment);

    std::shared_ptr<Registry> m_registry;
};

} // namespace tallyfern
