/*
 * Computes the curve table on a separate thread and hands it to the done callback through the
 * context object's event loop.
 */
#include "app/curve_job.h"

#include <QMetaObject>
#include <QObject>

#include <utility>

namespace velmorin {

CurveJob::CurveJob(QObject* context, Done done)
    : thread_([context, done = std::move(done)](std::stop_token stop) {
          CurveTable table = ComputeCurveTable(stop);
          // A stopped computation returns an empty table, which must not be delivered.
          if (stop.stop_requested()) return;
          QMetaObject::invokeMethod(
              context, [done, table = std::move(table)]() mutable { done(std::move(table)); },
              Qt::QueuedConnection);
      }) {}

CurveJob::~CurveJob() {
    thread_.request_stop();
    thread_.join();
}

}  // namespace velmorin
