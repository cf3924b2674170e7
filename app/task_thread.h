// Work for the GUI done on a thread of its own, one task at a time, the
// latest asked for: a design's transfer curve, a design's run at a field.
//
// A task runs on the thread and hands its results to the GUI thread with
// `post`: each posted function runs there later, through a queued call,
// unless by then a newer task was started, Stop was called or the
// TaskThread is gone. So a result of a superseded task never arrives, and a
// receiver sees its results in the order they were posted.
//
// Starting a task asks the one in progress to stop (its stop token; a task
// checks it between its steps, e.g. the points of a curve) and replaces a
// task still waiting. Destroying the TaskThread stops the task in progress
// and waits for it, so nothing runs on after it; results not yet delivered
// go with it.
//
// Start, Stop and the destructor are called on the GUI thread, which is
// the thread the TaskThread was made on.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <thread>

class QObject;

namespace velmorin {

class TaskThread {
  public:
    using Post = std::function<void(std::function<void()> on_gui_thread)>;
    using Task = std::function<void(std::stop_token stop, const Post& post)>;

    TaskThread();
    ~TaskThread();
    TaskThread(const TaskThread&) = delete;
    TaskThread& operator=(const TaskThread&) = delete;

    // Runs `task` after the one in progress, which is asked to stop; a task
    // not yet begun is dropped.
    void Start(Task task);
    // Asks the task in progress to stop and drops one not yet begun; nothing
    // they post arrives.
    void Stop();

  private:
    struct Waiting {
        Task task;
        std::stop_source stop;
        unsigned generation = 0;
    };

    void Loop(std::stop_token end);

    std::unique_ptr<QObject> context_;  // receives the queued results
    unsigned generation_ = 0;           // of the latest task; GUI thread only
    std::mutex mutex_;
    std::condition_variable_any wake_;
    std::optional<Waiting> waiting_;  // guarded by mutex_
    std::stop_source running_;        // of the task in progress; guarded by mutex_
    std::jthread thread_;             // last: started when the rest is ready
};

}  // namespace velmorin
