// The engine's threads: support's team of threads, its steps' tasks called
// through a pointer to the caller's lambda, so that a step allocates nothing
// however much the lambda captures.
//
// Every task writes only what is its own (rows, column blocks, chunks of
// cells, a partial sum of its own index), so which thread runs a task
// changes no bit of the result: the number of threads decides speed, never
// values.
#pragma once

#include "support/thread_team.h"

namespace velmorin::magnetics::detail {

using velmorin::detail::ThreadTeam;

// Runs task(t, worker) for t = 0 .. tasks - 1 on the team (worker names the
// thread, for its scratch memory) and returns when all are done.
template <class Task>
void ForEach(ThreadTeam& team, int tasks, const Task& task) {
    const Task* t = &task;
    team.Run(tasks, [t](int i, int worker) { (*t)(i, worker); });
}

}  // namespace velmorin::magnetics::detail
