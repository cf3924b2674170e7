#include "support/resource_pool.h"

#include <sched.h>

#include <algorithm>
#include <thread>
#include <utility>

namespace velmorin {
namespace {

thread_local ResourcePool* current_pool = nullptr;

}  // namespace

int MachineCores() {
    // The cores this process may run on (taskset, a cpuset, a batch
    // system's allocation), else every core the machine has.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) {
        const int count = CPU_COUNT(&allowed);
        if (count > 0) return count;
    }
    return std::max(1, static_cast<int>(std::thread::hardware_concurrency()));
}

ResourcePool::ResourcePool(int cores, std::size_t bytes)
    : cores_(std::max(cores, 1)),
      bytes_(bytes),
      free_cores_(cores_),
      free_bytes_(static_cast<long long>(bytes)) {}

ResourcePool::Lease ResourcePool::Take(std::size_t bytes) {
    std::unique_lock lock(lock_);
    const long long need = static_cast<long long>(bytes);
    const long long whole = static_cast<long long>(bytes_);
    freed_.wait(lock,
                [&] { return free_cores_ >= 1 && (free_bytes_ >= need || free_bytes_ == whole); });
    free_cores_ -= 1;
    free_bytes_ -= need;
    Lease lease;
    lease.pool_ = this;
    lease.cores_ = 1;
    lease.bytes_ = bytes;
    return lease;
}

void ResourcePool::Give(int cores, std::size_t bytes) {
    {
        std::scoped_lock lock(lock_);
        free_cores_ += cores;
        free_bytes_ += static_cast<long long>(bytes);
    }
    freed_.notify_all();
}

ResourcePool::Lease::Lease(Lease&& other) noexcept
    : pool_(std::exchange(other.pool_, nullptr)),
      cores_(std::exchange(other.cores_, 0)),
      bytes_(std::exchange(other.bytes_, 0)) {}

ResourcePool::Lease& ResourcePool::Lease::operator=(Lease&& other) noexcept {
    if (this != &other) {
        if (pool_ != nullptr) pool_->Give(cores_, bytes_);
        pool_ = std::exchange(other.pool_, nullptr);
        cores_ = std::exchange(other.cores_, 0);
        bytes_ = std::exchange(other.bytes_, 0);
    }
    return *this;
}

ResourcePool::Lease::~Lease() {
    if (pool_ != nullptr) pool_->Give(cores_, bytes_);
}

int ResourcePool::Lease::TakeMore(int cores, std::size_t bytes) {
    if (pool_ == nullptr) return 0;
    std::scoped_lock lock(pool_->lock_);
    const int got = std::clamp(pool_->free_cores_, 0, std::max(cores, 0));
    pool_->free_cores_ -= got;
    cores_ += got;
    const long long free = std::max(pool_->free_bytes_, 0LL);
    const long long more = std::min(free, static_cast<long long>(bytes));
    pool_->free_bytes_ -= more;
    bytes_ += static_cast<std::size_t>(more);
    return got;
}

void ResourcePool::Lease::GiveBack(int cores) {
    const int back = std::clamp(cores, 0, cores_);
    if (pool_ == nullptr || back == 0) return;
    cores_ -= back;
    pool_->Give(back, 0);
}

ResourcePool& CurrentPool() {
    if (current_pool != nullptr) return *current_pool;
    // Never destroyed: leases may end on threads still running at exit.
    static ResourcePool* process = new ResourcePool(MachineCores(), kMemoryBudgetBytes);
    return *process;
}

PoolScope::PoolScope(ResourcePool& pool) : before_(current_pool) {
    current_pool = &pool;
}

PoolScope::~PoolScope() {
    current_pool = before_;
}

}  // namespace velmorin
