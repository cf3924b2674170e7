// Cores and memory shared by the runs of one process, so that runs side by
// side (a study's designs, a curve's chunks, the threads inside a solve)
// never ask the machine for more than it was given.
//
// A pool holds a number of cores and of bytes. A run takes a lease of what
// it needs to start (a core and its estimated bytes), waiting until that is
// free, and may then take more without waiting (more cores for more threads,
// more bytes for more solvers side by side), only what is free. Leases give
// everything back when they end. Nothing waits while holding a lease for
// more, so leases never deadlock; a need above the pool's whole size is
// granted once the pool is otherwise idle (callers refuse such designs
// before they run).
//
// The pool a run takes from is the calling thread's (CurrentPool): the
// process's pool (every core and kMemoryBudgetBytes) unless a PoolScope on the
// thread names another, as a study does for its designs' threads and a
// command for its --jobs. Results never depend on how much a run was given:
// only its speed does.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>

namespace velmorin {

// The memory the runs of one process may take together: the process's pool,
// and the most one design may need (physical_model.h).
inline constexpr std::size_t kMemoryBudgetBytes = std::size_t{2} << 30;  // 2 GiB

// The most runs a caller may ask for at once (--jobs, study(jobs=...)).
inline constexpr int kMaxJobs = 1024;

class ResourcePool {
  public:
    ResourcePool(int cores, std::size_t bytes);
    ResourcePool(const ResourcePool&) = delete;
    ResourcePool& operator=(const ResourcePool&) = delete;

    int Cores() const { return cores_; }
    std::size_t Bytes() const { return bytes_; }

    class Lease {
      public:
        Lease() = default;
        Lease(Lease&& other) noexcept;
        Lease& operator=(Lease&& other) noexcept;
        ~Lease();

        int cores() const { return cores_; }
        std::size_t bytes() const { return bytes_; }
        // Takes up to `cores` more cores and up to `bytes` more bytes, of
        // what is free now; returns how many cores it got (the bytes:
        // bytes() grows).
        int TakeMore(int cores, std::size_t bytes);
        // Gives back cores (down to none) early.
        void GiveBack(int cores);

      private:
        friend class ResourcePool;
        ResourcePool* pool_ = nullptr;
        int cores_ = 0;
        std::size_t bytes_ = 0;
    };

    // A core and `bytes`, waiting until they are free.
    Lease Take(std::size_t bytes);

  private:
    void Give(int cores, std::size_t bytes);

    const int cores_;
    const std::size_t bytes_;
    std::mutex lock_;
    std::condition_variable freed_;
    int free_cores_;
    long long free_bytes_;  // below 0 while a need above the whole pool runs
};

// The pool of the calling thread.
ResourcePool& CurrentPool();

// While it lives, `pool` is the pool of the thread that made it.
class PoolScope {
  public:
    explicit PoolScope(ResourcePool& pool);
    ~PoolScope();
    PoolScope(const PoolScope&) = delete;
    PoolScope& operator=(const PoolScope&) = delete;

  private:
    ResourcePool* before_;
};

// The cores the calling thread may run on (its affinity: taskset, a cpuset,
// a batch system's allocation), or every core of the machine; at least 1.
int MachineCores();

}  // namespace velmorin
