#include "core/detail/r2r.h"

#include <mutex>
#include <new>

namespace velmorin::detail {
namespace {

std::mutex& PlannerLock() {
    static std::mutex lock;
    return lock;
}

}  // namespace

FftwArray::FftwArray(std::size_t size) : data_(fftw_alloc_real(size)), size_(size) {
    if (data_ == nullptr && size != 0) throw std::bad_alloc();
}

R2rPlan::R2rPlan(FftwArray& array, int n0, int n1, fftw_r2r_kind k0, fftw_r2r_kind k1) {
    {
        std::scoped_lock lock(PlannerLock());
        // FFTW_ESTIMATE leaves the array's contents alone.
        plan_ = fftw_plan_r2r_2d(n0, n1, array.data(), array.data(), k0, k1, FFTW_ESTIMATE);
    }
    if (plan_ == nullptr) throw std::bad_alloc();
}

R2rPlan::~R2rPlan() {
    std::scoped_lock lock(PlannerLock());
    fftw_destroy_plan(plan_);
}

}  // namespace velmorin::detail
