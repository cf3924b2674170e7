#include "app/task_thread.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace velmorin {

TaskThread::TaskThread()
    : context_(std::make_unique<QObject>()),
      thread_([this](std::stop_token end) { Loop(std::move(end)); }) {}

TaskThread::~TaskThread() {
    Stop();
    thread_.request_stop();
    thread_.join();
}

void TaskThread::Start(Task task) {
    const unsigned generation = ++generation_;
    {
        const std::lock_guard lock(mutex_);
        running_.request_stop();
        waiting_ = Waiting{std::move(task), std::stop_source(), generation};
    }
    wake_.notify_one();
}

void TaskThread::Stop() {
    ++generation_;
    const std::lock_guard lock(mutex_);
    running_.request_stop();
    waiting_.reset();
}

void TaskThread::Loop(std::stop_token end) {
    for (;;) {
        Waiting next;
        {
            std::unique_lock lock(mutex_);
            if (!wake_.wait(lock, end, [this] { return waiting_.has_value(); })) return;
            next = std::move(*waiting_);
            waiting_.reset();
            running_ = next.stop;
        }
        const unsigned generation = next.generation;
        const Post post = [this, generation](std::function<void()> on_gui_thread) {
            QMetaObject::invokeMethod(
                context_.get(),
                [this, generation, on_gui_thread = std::move(on_gui_thread)] {
                    if (generation == generation_) on_gui_thread();
                },
                Qt::QueuedConnection);
        };
        next.task(next.stop.get_token(), post);
    }
}

}  // namespace velmorin
