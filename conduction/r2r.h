// Real-to-real transforms of FFTW, shared by the angle solve and the
// current-flow preconditioner.
//
// FFTW's planner is not thread-safe: every plan is made and destroyed under
// one lock; executing a plan (on any array of its size from FftwArray) is
// thread-safe. Plans use FFTW_ESTIMATE, so the planner measures nothing and
// the same sizes always give the same plan, and with it the same bits: no
// result depends on timing or on the number of threads. Planning costs about
// as much as a transform, so the last few plans are kept for reuse.
#pragma once

#include <fftw3.h>

#include <cstddef>
#include <memory>
#include <span>

namespace velmorin::detail {

// The lengths FFTW's sine and cosine transforms run fast at. A type-I
// transform of n values runs as a real transform of 2 (n + 1) (RODFT00) or
// 2 (n - 1) (REDFT00); `m` is that length over 2, the cells along the
// transform's side. Measured with FFTW_ESTIMATE's plans, a value costs
// within about 1.3 times a power of two's where m has no prime factor above
// 13 and, above kFewFactorsTwoCells, is a multiple of 8; a prime factor
// above 13, or a large m with a factor 2 or 4 alone, costs 1.5 to 15 times
// as much.
bool FastTransformCells(int m);

// Cells m of a side up to this many transform fast enough whatever m is.
inline constexpr int kSmallTransformCells = 64;

// Up to this many cells, few factors 2 cost no more than the transform's
// other factors.
inline constexpr int kFewFactorsTwoCells = 256;

// The least m' >= m of cells that transforms fast and is a multiple of 8
// whose odd part has no prime factor above 7 (the fastest such lengths).
int PaddedTransformCells(int m);

struct FftwFree {
    void operator()(double* p) const { fftw_free(p); }
};

// An array of doubles aligned for FFTW's vector code. Throws std::bad_alloc.
class FftwArray {
  public:
    explicit FftwArray(std::size_t size);
    double* data() const { return data_.get(); }
    std::size_t size() const { return size_; }
    std::span<double> span() const { return {data_.get(), size_}; }

  private:
    std::unique_ptr<double, FftwFree> data_;
    std::size_t size_ = 0;
};

// A two-dimensional transform in place on an n0 x n1 row-major array (n1
// contiguous), of the kinds k0 along the first index and k1 along the second.
class R2rPlan {
  public:
    // A plan of these sizes and kinds, made or reused. Throws std::bad_alloc.
    static std::shared_ptr<const R2rPlan> For(int n0, int n1, fftw_r2r_kind k0, fftw_r2r_kind k1);

    // In place on `array`, which holds n0 * n1 values.
    void Execute(const FftwArray& array) const {
        fftw_execute_r2r(plan_, array.data(), array.data());
    }

    explicit R2rPlan(fftw_plan plan) : plan_(plan) {}
    ~R2rPlan();
    R2rPlan(const R2rPlan&) = delete;
    R2rPlan& operator=(const R2rPlan&) = delete;

  private:
    fftw_plan plan_ = nullptr;
};

// A one-dimensional transform of kind `kind` and length n on each of
// `howmany` rows `dist` values apart (rows of a padded grid), in place or
// from one array to another of the same layout. The arrays handed to Execute
// are aligned as FftwArray's data (or a multiple of 4 values past it).
class R2rRowsPlan {
  public:
    // Made or reused. Throws std::bad_alloc.
    static std::shared_ptr<const R2rRowsPlan> For(int n, int howmany, int dist, fftw_r2r_kind kind,
                                                  bool in_place);

    // in == out for a plan in place.
    void Execute(const double* in, double* out) const {
        fftw_execute_r2r(plan_, const_cast<double*>(in), out);
    }

    explicit R2rRowsPlan(fftw_plan plan) : plan_(plan) {}
    ~R2rRowsPlan();
    R2rRowsPlan(const R2rRowsPlan&) = delete;
    R2rRowsPlan& operator=(const R2rRowsPlan&) = delete;

  private:
    fftw_plan plan_ = nullptr;
};

}  // namespace velmorin::detail
