#include "conduction/r2r.h"

#include "conduction/huge_pages.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <vector>

namespace velmorin::detail {
namespace {

// Plans kept for reuse: a transform of a size is mostly asked for again (the
// two solves of a basis, one point after another).
constexpr std::size_t kKeptPlans = 8;

struct KeptPlan {
    int n0, n1;
    fftw_r2r_kind k0, k1;
    std::shared_ptr<const R2rPlan> plan;
};

struct KeptRowsPlan {
    int n, howmany, dist;
    fftw_r2r_kind kind;
    bool in_place;
    std::shared_ptr<const R2rRowsPlan> plan;
};

struct Planner {
    std::mutex lock;
    std::vector<KeptPlan> kept;  // newest last
    std::vector<KeptRowsPlan> kept_rows;
};

// Never destroyed: plans may be released by threads still running at exit.
Planner& ThePlanner() {
    static Planner* planner = new Planner;
    return *planner;
}

}  // namespace

namespace {

// m without its factors 2, and the number of them.
int OddPart(int m, int& twos) {
    twos = 0;
    while (m % 2 == 0) {
        m /= 2;
        ++twos;
    }
    return m;
}

bool SmoothUpTo(int m, int largest) {
    for (int p = 3; p <= largest; p += 2) {
        while (m % p == 0)
            m /= p;
    }
    return m == 1;
}

}  // namespace

bool FastTransformCells(int m) {
    int twos = 0;
    const int odd = OddPart(m, twos);
    return SmoothUpTo(odd, 13) && (twos >= 3 || m <= kFewFactorsTwoCells);
}

int PaddedTransformCells(int m) {
    for (int c = std::max(8, (m + 7) / 8 * 8);; c += 8) {
        int twos = 0;
        if (SmoothUpTo(OddPart(c, twos), 7)) return c;
    }
}

FftwArray::FftwArray(std::size_t size) : data_(fftw_alloc_real(size)), size_(size) {
    if (data_ == nullptr && size != 0) throw std::bad_alloc();
    AdviseHugePages(data_.get(), size * sizeof(double));
}

std::shared_ptr<const R2rPlan> R2rPlan::For(int n0, int n1, fftw_r2r_kind k0, fftw_r2r_kind k1) {
    Planner& planner = ThePlanner();
    {
        std::scoped_lock lock(planner.lock);
        for (const KeptPlan& k : planner.kept) {
            if (k.n0 == n0 && k.n1 == n1 && k.k0 == k0 && k.k1 == k1) return k.plan;
        }
    }
    // FFTW_ESTIMATE neither reads nor writes the array; it only needs its
    // size and alignment, which every FftwArray shares.
    FftwArray scratch(static_cast<std::size_t>(n0) * n1);
    std::shared_ptr<const R2rPlan> plan;
    std::shared_ptr<const R2rPlan> dropped;  // released after the lock
    {
        std::scoped_lock lock(planner.lock);
        const fftw_plan p =
            fftw_plan_r2r_2d(n0, n1, scratch.data(), scratch.data(), k0, k1, FFTW_ESTIMATE);
        if (p == nullptr) throw std::bad_alloc();
        plan = std::make_shared<const R2rPlan>(p);
        if (planner.kept.size() == kKeptPlans) {
            dropped = std::move(planner.kept.front().plan);
            planner.kept.erase(planner.kept.begin());
        }
        planner.kept.push_back({n0, n1, k0, k1, plan});
    }
    return plan;
}

std::shared_ptr<const R2rRowsPlan> R2rRowsPlan::For(int n, int howmany, int dist,
                                                    fftw_r2r_kind kind, bool in_place) {
    Planner& planner = ThePlanner();
    {
        std::scoped_lock lock(planner.lock);
        for (const KeptRowsPlan& k : planner.kept_rows) {
            if (k.n == n && k.howmany == howmany && k.dist == dist && k.kind == kind &&
                k.in_place == in_place) {
                return k.plan;
            }
        }
    }
    const std::size_t size = static_cast<std::size_t>(howmany) * dist;
    FftwArray in(size);
    FftwArray out(in_place ? 0 : size);
    double* to = in_place ? in.data() : out.data();
    std::shared_ptr<const R2rRowsPlan> plan;
    std::shared_ptr<const R2rRowsPlan> dropped;
    {
        std::scoped_lock lock(planner.lock);
        const fftw_plan p = fftw_plan_many_r2r(1, &n, howmany, in.data(), nullptr, 1, dist, to,
                                               nullptr, 1, dist, &kind, FFTW_ESTIMATE);
        if (p == nullptr) throw std::bad_alloc();
        plan = std::make_shared<const R2rRowsPlan>(p);
        if (planner.kept_rows.size() == kKeptPlans) {
            dropped = std::move(planner.kept_rows.front().plan);
            planner.kept_rows.erase(planner.kept_rows.begin());
        }
        planner.kept_rows.push_back({n, howmany, dist, kind, in_place, plan});
    }
    return plan;
}

R2rRowsPlan::~R2rRowsPlan() {
    std::scoped_lock lock(ThePlanner().lock);
    fftw_destroy_plan(plan_);
}

R2rPlan::~R2rPlan() {
    std::scoped_lock lock(ThePlanner().lock);
    fftw_destroy_plan(plan_);
}

}  // namespace velmorin::detail
