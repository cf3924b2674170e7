#include <fpu_control.h>
#include <gtest/gtest.h>
#include <xmmintrin.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cfenv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <limits>
#include <memory>
#include <new>
#include <numbers>
#include <random>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "numeric/contour.h"
#include "numeric/detail/relax_biased.h"
#include "numeric/gradient.h"
#include "numeric/interpolate.h"
#include "numeric/relax.h"
#include "numeric/resistance.h"

// Every allocation of this program goes through these, so a test can see
// whether a kernel allocates.
namespace {
std::size_t allocations = 0;

void* Allocate(std::size_t size) {
    ++allocations;
    return std::malloc(size == 0 ? 1 : size);
}

void* AllocateAligned(std::size_t size, std::align_val_t align) {
    ++allocations;
    const auto a = static_cast<std::size_t>(align);
    return std::aligned_alloc(a, (std::max<std::size_t>(size, 1) + a - 1) / a * a);
}

void* OrThrow(void* p) {
    if (p == nullptr) throw std::bad_alloc();
    return p;
}
}  // namespace

[[gnu::noinline]] void* operator new(std::size_t size) {
    return OrThrow(Allocate(size));
}
[[gnu::noinline]] void* operator new[](std::size_t size) {
    return OrThrow(Allocate(size));
}
[[gnu::noinline]] void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
[[gnu::noinline]] void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return Allocate(size);
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a) {
    return OrThrow(AllocateAligned(size, a));
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a) {
    return OrThrow(AllocateAligned(size, a));
}
[[gnu::noinline]] void* operator new(std::size_t size, std::align_val_t a,
                                     const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
[[gnu::noinline]] void* operator new[](std::size_t size, std::align_val_t a,
                                       const std::nothrow_t&) noexcept {
    return AllocateAligned(size, a);
}
[[gnu::noinline]] void operator delete(void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::size_t, std::align_val_t) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
[[gnu::noinline]] void operator delete[](void* p, std::align_val_t,
                                         const std::nothrow_t&) noexcept {
    std::free(p);
}

namespace numeric {
namespace {

using Ext = long double;

// A quiet NaN with a payload of its own: the cells past the end of each row
// hold it, and no routine may change it.
const float kPadding = std::bit_cast<float>(0x7fc0deadu);

// A float grid in one block, rows `stride` cells apart, with two cells of
// padding after each row.
class Grid {
  public:
    Grid(int rows, int cols, float fill = 0.0f)
        : rows_(rows),
          cols_(cols),
          stride_(cols + 2),
          cells_(static_cast<std::size_t>(rows) * stride_, kPadding),
          table_(rows) {
        for (int r = 0; r < rows; ++r) {
            std::fill_n(&At(r, 0), cols, fill);
        }
    }

    int RowCount() const { return rows_; }
    int ColCount() const { return cols_; }
    float& At(int r, int c) { return cells_[static_cast<std::size_t>(r) * stride_ + c]; }
    float At(int r, int c) const { return cells_[static_cast<std::size_t>(r) * stride_ + c]; }

    // The full table, an entry per row.
    RowTable Rows() {
        for (int r = 0; r < rows_; ++r) {
            table_[r] = &At(r, 0);
        }
        return table_.data();
    }

    // The table as the stride-addressed routines may consult it: entries 0 to
    // rows-3 and entry 1; the others are null.
    RowTable StrideRows() {
        Rows();
        for (int r = std::max(2, rows_ - 2); r < rows_; ++r) {
            table_[r] = nullptr;
        }
        return table_.data();
    }

    template <class Gen>
    void FillWith(Gen&& gen) {
        for (int r = 0; r < rows_; ++r) {
            for (int c = 0; c < cols_; ++c) {
                At(r, c) = gen();
            }
        }
    }

    // Bit-for-bit equality of every cell, the padding included.
    friend testing::AssertionResult SameBits(const Grid& actual, const Grid& expected) {
        for (std::size_t i = 0; i < actual.cells_.size(); ++i) {
            const float a = actual.cells_[i];
            const float e = expected.cells_[i];
            if (std::bit_cast<std::uint32_t>(a) != std::bit_cast<std::uint32_t>(e)) {
                const int r = static_cast<int>(i / actual.stride_);
                const int c = static_cast<int>(i % actual.stride_);
                std::ostringstream where;
                where.precision(9);
                where << "cell (" << r << ", " << c << ") is " << a << ", expected " << e;
                return testing::AssertionFailure() << where.str();
            }
        }
        return testing::AssertionSuccess();
    }

  private:
    int rows_;
    int cols_;
    int stride_;
    std::vector<float> cells_;
    std::vector<float*> table_;
};

// A grid whose rows are separate blocks of unequal lengths, so that a
// routine finds them only by reading every row through its own entry.
template <class T>
class ScatteredRows {
  public:
    ScatteredRows(int rows, int cols, T fill = T{}) : table_(rows) {
        for (int r = 0; r < rows; ++r) {
            rows_.emplace_back(static_cast<std::size_t>(cols) + 1 + 7 * (r % 3), fill);
            table_[r] = rows_.back().data();
        }
    }
    T& At(int r, int c) { return rows_[r][c]; }
    T* const* Rows() const { return table_.data(); }

  private:
    std::vector<std::vector<T>> rows_;
    std::vector<T*> table_;
};

using Mask = ScatteredRows<std::uint8_t>;

// Values from a fixed seed that make the order of additions and the rounding
// points show: magnitudes 2^140 apart, and a set of values whose sums land
// on or next to midpoints between floats (for example 4 + -(2 - 2^-23) is
// such a midpoint, and adding 2^-62 before or after it decides the rounding).
class Values {
  public:
    explicit Values(unsigned seed) : rng_(seed) {}

    float operator()() {
        static const float kTricky[] = {4.0f,    2.0f,    -(2.0f - 0x1p-23f), 0x1p-62f, -0x1p-62f,
                                        1.0f,    0.5f,    0x1p-23f,           3.0f,     -1.5f,
                                        0x1p40f, -0x1p40f};
        if (std::uniform_int_distribution<int>(0, 1)(rng_) == 0) {
            return kTricky[std::uniform_int_distribution<std::size_t>(
                0, std::size(kTricky) - 1)(rng_)];
        }
        const float mantissa = std::uniform_real_distribution<float>(-1.0f, 1.0f)(rng_);
        return std::ldexp(mantissa, std::uniform_int_distribution<int>(-70, 70)(rng_));
    }

    std::uint8_t MaskByte() {
        static const std::uint8_t kBytes[] = {0, 0, 0, 1, 2, 255};
        return kBytes[std::uniform_int_distribution<std::size_t>(0, std::size(kBytes) - 1)(rng_)];
    }

  private:
    std::mt19937 rng_;
};

// ---------------------------------------------------------------------------
// Plain references of the sweeps and differences: index-based, every value in
// long double, written straight from the definitions.

Ext RefAverage(const Grid& s, int r, int c) {
    return (((Ext{s.At(r - 1, c)} + s.At(r, c - 1)) + s.At(r, c + 1)) + s.At(r + 1, c)) * 0.25L;
}

// Interior rows rows-2 down to 1; columns 1 to cols-2, or cols-2 down to 1.
template <class F>
void ForInterior(const Grid& g, bool right_to_left, F f) {
    for (int r = g.RowCount() - 2; r >= 1; --r) {
        if (right_to_left) {
            for (int c = g.ColCount() - 2; c >= 1; --c) {
                f(r, c);
            }
        } else {
            for (int c = 1; c <= g.ColCount() - 2; ++c) {
                f(r, c);
            }
        }
    }
}

void RefBiased(Grid& s, Grid& d, float bias, float rate) {
    ForInterior(d, false, [&](int r, int c) {
        const Ext h = RefAverage(s, r, c);
        d.At(r, c) = static_cast<float>(h - (h - Ext{bias}) * Ext{rate});
    });
}

void RefPlain(Grid& s, Grid& d) {
    ForInterior(d, false,
                [&](int r, int c) { d.At(r, c) = static_cast<float>(RefAverage(s, r, c)); });
}

Ext RefDelta(Grid& s, Grid& d) {
    Ext sum = 0;
    ForInterior(d, false, [&](int r, int c) {
        const Ext old = d.At(r, c);
        const Ext h = RefAverage(s, r, c);
        sum += std::fabs(old - h);
        d.At(r, c) = static_cast<float>(h);
    });
    return sum;
}

Ext RefOver(Grid& s, Grid& d, float factor) {
    Ext sum = 0;
    ForInterior(d, false, [&](int r, int c) {
        const Ext old = d.At(r, c);
        const Ext h = RefAverage(s, r, c);
        d.At(r, c) = static_cast<float>(h + Ext{factor} * (h - old));
        sum += std::fabs(h - old);
    });
    return sum;
}

void RefMasked(Grid& s, Grid& d, Mask& m) {
    ForInterior(d, false, [&](int r, int c) {
        if (m.At(r, c) == 0) d.At(r, c) = static_cast<float>(RefAverage(s, r, c));
    });
}

float RefMirrored(float twice, float a, float b) {
    return static_cast<float>((((2.0L * twice) + a) + b) * 0.25L);
}

void RefMaskedEdges(Grid& s, Grid& d, Mask& m) {
    RefMasked(s, d, m);
    const int R = d.RowCount() - 1;
    const int C = d.ColCount() - 1;
    auto S = [&s](int r, int c) { return s.At(r, c); };
    auto put = [&](int r, int c, float v) {
        if (m.At(r, c) != 1) d.At(r, c) = v;
    };
    put(0, 0, RefMirrored(S(0, 1), S(1, 0), S(1, 0)));
    for (int c = 1; c <= C - 1; ++c) {
        put(0, c, RefMirrored(S(1, c), S(0, c - 1), S(0, c + 1)));
    }
    put(0, C, RefMirrored(S(0, C - 1), S(1, C), S(1, C)));
    put(R, 0, RefMirrored(S(R - 1, 0), S(R, 1), S(R, 1)));
    for (int c = 1; c <= C - 1; ++c) {
        put(R, c, RefMirrored(S(R - 1, c), S(R, c - 1), S(R, c + 1)));
    }
    put(R, C, RefMirrored(S(R - 1, C), S(R, C - 1), S(R, C - 1)));
    for (int r = R - 1; r >= 1; --r) {
        put(r, 0, RefMirrored(S(r, 1), S(r - 1, 0), S(r + 1, 0)));
    }
    for (int r = R - 1; r >= 1; --r) {
        put(r, C, RefMirrored(S(r, C - 1), S(r - 1, C), S(r + 1, C)));
    }
}

// The difference routines: value(dx, dy, r, c) for every cell whose mask byte
// is not 1, right to left.
template <class F>
void RefDifference(Grid& s, Grid& d, Mask& m, F value) {
    ForInterior(d, true, [&](int r, int c) {
        if (m.At(r, c) == 1) return;
        const Ext dx = Ext{s.At(r, c + 1)} - s.At(r, c - 1);
        const Ext dy = Ext{s.At(r + 1, c)} - s.At(r - 1, c);
        d.At(r, c) = static_cast<float>(value(dx, dy, r, c));
    });
}

// One routine under test: the fast one, called with (source, destination,
// mask, rows, cols), and its plain reference. Both return the routine's
// result, or 0 where it has none.
struct Kernel {
    std::string name;
    std::function<Ext(RowTable, RowTable, CellMask, int, int)> fast;
    std::function<Ext(Grid&, Grid&, Mask&)> reference;
};

constexpr float kBias = 1.0f;
constexpr float kRate = 0.01f;
constexpr float kFactor = 0.3f;

const std::vector<Kernel>& Kernels() {
    static const std::vector<Kernel> kernels = {
        {"RelaxBiased",
         [](RowTable s, RowTable d, CellMask, int rows, int cols) {
             RelaxBiased(s, d, rows, cols, kBias, kRate);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask&) {
             RefBiased(s, d, kBias, kRate);
             return Ext{0};
         }},
        {"RelaxPlain",
         [](RowTable s, RowTable d, CellMask, int rows, int cols) {
             RelaxPlain(s, d, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask&) {
             RefPlain(s, d);
             return Ext{0};
         }},
        {"RelaxDelta",
         [](RowTable s, RowTable d, CellMask, int rows, int cols) {
             return RelaxDelta(s, d, rows, cols);
         },
         [](Grid& s, Grid& d, Mask&) { return RefDelta(s, d); }},
        {"RelaxOver",
         [](RowTable s, RowTable d, CellMask, int rows, int cols) {
             return RelaxOver(s, d, rows, cols, kFactor);
         },
         [](Grid& s, Grid& d, Mask&) { return RefOver(s, d, kFactor); }},
        {"RelaxMasked",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             RelaxMasked(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefMasked(s, d, m);
             return Ext{0};
         }},
        {"RelaxMaskedEdges",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             RelaxMaskedEdges(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefMaskedEdges(s, d, m);
             return Ext{0};
         }},
        {"GradientMagnitude",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             GradientMagnitude(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefDifference(s, d, m, [](Ext dx, Ext dy, int, int) {
                 return 0.5L * std::sqrt(dx * dx + dy * dy);
             });
             return Ext{0};
         }},
        {"GradientAngle",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             GradientAngle(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefDifference(s, d, m, [](Ext dx, Ext dy, int, int) { return std::atan2(dx, dy); });
             return Ext{0};
         }},
        {"NegGradientX",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             NegGradientX(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefDifference(s, d, m, [&s](Ext, Ext, int r, int c) {
                 return 0.5L * (Ext{s.At(r, c - 1)} - s.At(r, c + 1));
             });
             return Ext{0};
         }},
        {"NegGradientY",
         [](RowTable s, RowTable d, CellMask m, int rows, int cols) {
             NegGradientY(s, d, m, rows, cols);
             return Ext{0};
         },
         [](Grid& s, Grid& d, Mask& m) {
             RefDifference(s, d, m, [&s](Ext, Ext, int r, int c) {
                 return 0.5L * (Ext{s.At(r - 1, c)} - s.At(r + 1, c));
             });
             return Ext{0};
         }},
    };
    return kernels;
}

const Kernel& KernelNamed(const std::string& name) {
    for (const Kernel& k : Kernels()) {
        if (k.name == name) return k;
    }
    throw std::invalid_argument(name);
}

std::vector<std::string> KernelNames() {
    std::vector<std::string> names;
    for (const Kernel& k : Kernels()) {
        names.push_back(k.name);
    }
    return names;
}

// ---------------------------------------------------------------------------
// Every sweep and difference routine against its plain reference.

class AgainstReference : public testing::TestWithParam<std::tuple<std::string, bool>> {};

// Random grids of odd shapes, the source and destination distinct or (where
// the traversal order shows) the same grid. The fast routines get tables
// without the entries they must not consult, and a mask whose rows lie apart.
TEST_P(AgainstReference, AgreesBitForBitOnRandomGrids) {
    const auto& [name, in_place] = GetParam();
    const Kernel& kernel = KernelNamed(name);
    const std::pair<int, int> shapes[] = {{3, 3}, {3, 7}, {7, 3}, {5, 5}, {9, 17}, {33, 15}};
    Values values(20240611);
    for (const auto& [rows, cols] : shapes) {
        for (int trial = 0; trial < 20; ++trial) {
            SCOPED_TRACE(testing::Message() << rows << " x " << cols << ", trial " << trial);
            Grid source(rows, cols);
            Grid destination(rows, cols);
            source.FillWith(values);
            destination.FillWith(values);
            Mask mask(rows, cols);
            for (int r = 0; r < rows; ++r) {
                for (int c = 0; c < cols; ++c) {
                    mask.At(r, c) = values.MaskByte();
                }
            }

            Grid fast_source = source;
            Grid fast_destination = destination;
            Grid& fast_out = in_place ? fast_source : fast_destination;
            Grid& ref_out = in_place ? source : destination;
            const Ext fast = kernel.fast(fast_source.StrideRows(), fast_out.StrideRows(),
                                         mask.Rows(), rows, cols);
            const Ext expected = kernel.reference(source, ref_out, mask);

            EXPECT_TRUE(SameBits(fast_out, ref_out));
            if (!in_place) {
                EXPECT_TRUE(SameBits(fast_source, source)) << "the source was written";
            }
            EXPECT_EQ(fast, expected);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, AgainstReference,
                         testing::Combine(testing::ValuesIn(KernelNames()), testing::Bool()),
                         [](const auto& info) {
                             return std::get<0>(info.param) +
                                    (std::get<1>(info.param) ? "_InPlace" : "_TwoGrids");
                         });

// On a 3 x 3 grid every kind of cell occurs: the interior, the four edge
// forms and the four corners. Over every grid of these four values (4^9 of
// them) some sums land on a float midpoint and others just off it, so adding
// the terms of the interior or an edge in another order changes a result.
// (A corner's order cannot show: its sum is 2 * (p + q) either way.)
TEST(AgainstReference, ThreeByThreeMirroredSweepOverASmallDomainWhole) {
    const float domain[] = {0.0f, 2.0f, -(2.0f - 0x1p-23f), 0x1p-62f};
    const Kernel& kernel = KernelNamed("RelaxMaskedEdges");
    Mask zeros(3, 3, 0);
    Grid source(3, 3);
    Grid fast(3, 3);
    Grid reference(3, 3);
    for (int code = 0; code < (1 << 18); ++code) {
        for (int cell = 0; cell < 9; ++cell) {
            source.At(cell / 3, cell % 3) = domain[(code >> (2 * cell)) & 3];
        }
        kernel.fast(source.StrideRows(), fast.StrideRows(), zeros.Rows(), 3, 3);
        kernel.reference(source, reference, zeros);
        ASSERT_TRUE(SameBits(fast, reference)) << "grid " << code;
    }
}

class EveryStrideKernel : public testing::TestWithParam<std::string> {};

// Below 3 x 3 there is no interior: nothing is read, not even the tables,
// and the sums are 0.
TEST_P(EveryStrideKernel, GridWithoutInteriorIsNotTouched) {
    const Kernel& kernel = KernelNamed(GetParam());
    const std::pair<int, int> shapes[] = {{0, 0}, {2, 2}, {2, 9},  {9, 2},
                                          {1, 9}, {9, 1}, {-1, 5}, {5, -1}};
    for (const auto& [rows, cols] : shapes) {
        EXPECT_EQ(kernel.fast(nullptr, nullptr, nullptr, rows, cols), 0) << rows << " x " << cols;
    }
}

// Rows 0 and rows-1 and columns 0 and cols-1 are fixed, except in the sweep
// that mirrors its edges.
TEST_P(EveryStrideKernel, OuterRowsAndColumnsAreKeptExceptByTheMirroringSweep) {
    const Kernel& kernel = KernelNamed(GetParam());
    constexpr float kMarker = -123.5f;
    Grid source(6, 9);
    source.FillWith(Values(7));
    Grid destination(6, 9, kMarker);
    Mask mask(6, 9);
    kernel.fast(source.StrideRows(), destination.StrideRows(), mask.Rows(), 6, 9);
    const bool mirrors = kernel.name == "RelaxMaskedEdges";
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 9; ++c) {
            const bool edge = r == 0 || r == 5 || c == 0 || c == 8;
            EXPECT_EQ(destination.At(r, c) == kMarker, edge && !mirrors) << r << ", " << c;
        }
    }
}

class EveryMaskedKernel : public testing::TestWithParam<std::string> {};

// Which mask bytes let a cell be written, over all 256 of them: the interior
// of a sweep is written only at 0; the mirrored edges and the differences
// skip only 1.
TEST_P(EveryMaskedKernel, MaskBytesSelectTheCellsWritten) {
    const Kernel& kernel = KernelNamed(GetParam());
    constexpr float kMarker = -123.5f;
    const bool differences = !kernel.name.starts_with("Relax");
    const bool ring = kernel.name == "RelaxMaskedEdges";
    for (int byte = 0; byte < 256; ++byte) {
        Grid source(5, 6);
        source.FillWith(Values(byte));
        Grid destination(5, 6, kMarker);
        Mask mask(5, 6, static_cast<std::uint8_t>(byte));
        kernel.fast(source.StrideRows(), destination.StrideRows(), mask.Rows(), 5, 6);
        const bool interior_written = differences ? byte != 1 : byte == 0;
        const bool edge_written = ring && byte != 1;
        EXPECT_EQ(destination.At(2, 3) != kMarker, interior_written) << "byte " << byte;
        EXPECT_EQ(destination.At(0, 3) != kMarker, edge_written) << "byte " << byte;
        EXPECT_EQ(destination.At(4, 5) != kMarker, edge_written) << "byte " << byte;
        EXPECT_EQ(destination.At(2, 0) != kMarker, edge_written) << "byte " << byte;
    }
}

INSTANTIATE_TEST_SUITE_P(Kernels, EveryStrideKernel, testing::ValuesIn(KernelNames()),
                         [](const auto& info) { return info.param; });
INSTANTIATE_TEST_SUITE_P(Kernels, EveryMaskedKernel,
                         testing::Values("RelaxMasked", "RelaxMaskedEdges", "GradientMagnitude",
                                         "GradientAngle", "NegGradientX", "NegGradientY"),
                         [](const auto& info) { return info.param; });

// ---------------------------------------------------------------------------
// RelaxBiased

TEST(RelaxBiased, ThreeByThreeWritesOnlyTheCentre) {
    Grid s(3, 3);
    s.FillWith(Values(3));
    Grid d(3, 3, -7.0f);
    RelaxBiased(s.Rows(), d.Rows(), 3, 3, 0.75f, 0.125f);
    const Ext h = (((Ext{s.At(0, 1)} + s.At(1, 0)) + s.At(1, 2)) + s.At(2, 1)) * 0.25L;
    Grid expected(3, 3, -7.0f);
    expected.At(1, 1) = static_cast<float>(h - (h - 0.75L) * 0.125L);
    EXPECT_TRUE(SameBits(d, expected));
}

TEST(RelaxBiased, SourceAtTheBiasStaysThereWhateverTheRate) {
    for (const float rate : {0.0f, 0.01f, 0.5f, 1.0f, 3.0f}) {
        Grid s(6, 7, 0.3f);
        Grid d(6, 7);
        RelaxBiased(s.Rows(), d.Rows(), 6, 7, 0.3f, rate);
        for (int r = 1; r <= 4; ++r) {
            for (int c = 1; c <= 5; ++c) {
                EXPECT_EQ(d.At(r, c), 0.3f) << rate;
            }
        }
    }
}

TEST(RelaxBiased, RateZeroIsThePlainAverage) {
    Grid s(9, 11);
    s.FillWith(Values(5));
    Grid biased(9, 11);
    Grid plain(9, 11);
    RelaxBiased(s.Rows(), biased.Rows(), 9, 11, 1.0f, 0.0f);
    RelaxPlain(s.Rows(), plain.Rows(), 9, 11);
    EXPECT_TRUE(SameBits(biased, plain));
}

TEST(RelaxBiased, ZeroSourceGivesTheSingleNearestOneHundredth) {
    Grid s(16, 32);
    Grid d(16, 32);
    RelaxBiased(s.Rows(), d.Rows(), 16, 32, 1.0f, 0.01f);
    for (int r = 1; r <= 14; ++r) {
        for (int c = 1; c <= 30; ++c) {
            EXPECT_EQ(d.At(r, c), 0.01f);
        }
    }
    EXPECT_EQ(d.At(0, 5), 0.0f);
}

// ---------------------------------------------------------------------------
// The guarded biased sweep: computed in double precision, it must write
// exactly what the extended formula writes, cell after cell, on every vector
// unit of this CPU. Each case also says how often the guard may give up.

using detail::VectorUnit;

std::vector<VectorUnit> VectorUnitsOfThisCpu() {
    std::vector<VectorUnit> units = {VectorUnit::kSse2};
    if (detail::CpuHasAvx2()) units.push_back(VectorUnit::kAvx2);
    return units;
}

std::string NameOf(VectorUnit unit) {
    return unit == VectorUnit::kAvx2 ? "Avx2" : "Sse2";
}

float Uniform(std::mt19937& rng, float lo, float hi) {
    return std::uniform_real_distribution<float>(lo, hi)(rng);
}

// m 2^e with a random sign, |m| in [0.5, 1), e in [lo, hi].
float WithExponent(std::mt19937& rng, int lo, int hi) {
    return std::ldexp(Uniform(rng, 0.5f, 1.0f), std::uniform_int_distribution<int>(lo, hi)(rng)) *
           (rng() % 2 ? 1.0f : -1.0f);
}

const float kInf = std::numeric_limits<float>::infinity();
const float kQuietNaN = std::bit_cast<float>(0x7fc01234u);

// Four floats whose sum, added in order in extended precision, comes as close
// to t as 64 bits allow (each is the rounding of what the others leave,
// within the range of floats).
std::array<float, 4> FloatExpansion(Ext t) {
    constexpr Ext kLargest = std::numeric_limits<float>::max();
    std::array<float, 4> parts{};
    for (float& part : parts) {
        part = static_cast<float>(std::clamp(t, -kLargest, kLargest));
        t -= part;
    }
    return parts;
}

// Rounding boundaries of single precision that the guard must keep apart: for
// a float F, the midpoint above it and the one below (closer where F is a
// power of two), and the overflow threshold above FLT_MAX.
std::vector<Ext> RoundingBoundariesNear(float f) {
    // Past the largest float, 2^128 stands for the next one.
    const auto next = [f](float toward) -> Ext {
        const float n = std::nextafter(f, toward);
        return std::isinf(n) ? std::copysign(0x1p128L, n) : Ext{n};
    };
    const Ext x = f;
    return {(x + next(kInf)) / 2, (x + next(-kInf)) / 2};
}

// Cells whose extended value lands on or within a few units of the 64th bit
// of a single-precision rounding boundary, from either side, all near one
// magnitude per grid (the seed picks it). Every third cell of the middle row
// reads four neighbours of its own: the float expansion of the sum that gives
// the boundary exactly, nudged by j 2^-60 of itself. The largest parts lie in
// the first row or, for odd seeds, in the last; every other cell is small.
void FillNearBoundaries(Grid& g, float bias, float rate, unsigned seed) {
    std::mt19937 rng(seed);
    const float kMagnitudes[] = {
        1.0f,      0.75f,     0x1p-20f,    0x1p20f,
        0x1p-126f, 0x1p-127f, 0x1.8p-140f, std::numeric_limits<float>::max(),
        0x1p127f,  -0x1p3f,   -1.0f / 3.0f};
    const float near = seed % 2 == 0 && seed / 2 < std::size(kMagnitudes)
                           ? kMagnitudes[seed / 2]
                           : WithExponent(rng, -125, 125);
    // Near and its neighbours, and two floats a little apart in its binade.
    const float floats[] = {near, std::nextafter(near, 0.0f), std::nextafter(near, 2 * near),
                            near * Uniform(rng, 0.9f, 1.0f), near * Uniform(rng, 0.9f, 1.0f)};
    std::vector<Ext> sums;
    for (const float f : floats) {
        for (const Ext boundary : RoundingBoundariesNear(f)) {
            // n = (1 - rate) s / 4 + bias rate in exact arithmetic.
            const Ext s = 4 * (boundary - Ext{bias} * rate) / (1 - Ext{rate});
            for (int j = -3; j <= 3; ++j) {
                sums.push_back(s + s * j * 0x1p-60L);
            }
        }
    }
    std::shuffle(sums.begin(), sums.end(), rng);
    g.FillWith([&] { return Uniform(rng, -1.0f, 1.0f) * std::fabs(near) * 0x1p-40f; });
    for (int c = 1, i = 0; c + 1 < g.ColCount() && i < static_cast<int>(sums.size()); c += 3, ++i) {
        std::array<float, 4> parts = FloatExpansion(sums[i]);
        // Any order of adding keeps the sum within 2^-62 of s.
        if (seed % 2 == 1) std::reverse(parts.begin(), parts.end());
        g.At(0, c) = parts[0];
        g.At(1, c - 1) = parts[1];
        g.At(1, c + 1) = parts[2];
        g.At(2, c) = parts[3];
    }
}

// How many cells the guard may hand to the extended formula.
enum class Fallbacks { kFew, kSome, kEvery, kAny };

struct GuardCase {
    std::string name;
    float bias;
    float rate;
    int rows;
    int cols;
    std::function<void(Grid&, unsigned seed)> fill;
    Fallbacks fallbacks;
};

template <class Gen>
auto Filler(Gen gen) {
    return [gen](Grid& g, unsigned seed) {
        std::mt19937 rng(seed);
        g.FillWith([&] { return gen(rng); });
    };
}

const std::vector<GuardCase>& GuardCases() {
    static const std::vector<GuardCase> cases = {
        {"AnglesOfTheWindow", 1.0f, 0.01f, 16, 32,
         Filler([](std::mt19937& rng) { return Uniform(rng, 0.0f, 1.0f); }), Fallbacks::kFew},
        {"NearBoundariesAtTheWindowsRate", 1.0f, 0.01f, 3, 3 * 40 + 2,
         [](Grid& g, unsigned seed) { FillNearBoundaries(g, 1.0f, 0.01f, seed); },
         Fallbacks::kSome},
        {"NearBoundariesAtRateHalf", 0.0f, 0.5f, 3, 3 * 40 + 2,
         [](Grid& g, unsigned seed) { FillNearBoundaries(g, 0.0f, 0.5f, seed); }, Fallbacks::kSome},
        {"NearBoundariesAtRateZero", -3.0f, 0.0f, 3, 3 * 40 + 2,
         [](Grid& g, unsigned seed) { FillNearBoundaries(g, -3.0f, 0.0f, seed); },
         Fallbacks::kSome},
        {"NearBoundariesAtNegativeRate", 0.25f, -0.3f, 3, 3 * 40 + 2,
         [](Grid& g, unsigned seed) { FillNearBoundaries(g, 0.25f, -0.3f, seed); },
         Fallbacks::kSome},
        // 0.25 (1 - rate) = 1: the sums themselves reach every boundary, the
        // overflow threshold and the subnormal ones included.
        {"NearBoundariesAtScaleOne", 0.0f, -3.0f, 3, 3 * 40 + 2,
         [](Grid& g, unsigned seed) { FillNearBoundaries(g, 0.0f, -3.0f, seed); },
         Fallbacks::kSome},
        // Averages of floats in [0, 1) land exactly on a midpoint about one
        // time in ten: enough that the extended formula takes over the rest
        // of the sweep after a few rows.
        {"FrequentTiesAtRateZero", 0.0f, 0.0f, 40, 40,
         Filler([](std::mt19937& rng) { return Uniform(rng, 0.0f, 1.0f); }), Fallbacks::kSome},
        {"WideExponents", 0.7f, 0.01f, 9, 17,
         Filler([](std::mt19937& rng) { return WithExponent(rng, -140, 120); }), Fallbacks::kAny},
        {"WideExponentsAndHugeRate", -0x1p-90f, 0x1.8p100f, 9, 17,
         Filler([](std::mt19937& rng) { return WithExponent(rng, -140, 120); }), Fallbacks::kAny},
        // With rate 1, h - (h - bias) * 1 is bias only where h - bias is exact.
        {"RateOne", 1.0f, 1.0f, 7, 12,
         Filler([](std::mt19937& rng) { return WithExponent(rng, -10, 80); }), Fallbacks::kAny},
        // 1 - rate is not exact in double.
        {"TinyRate", 5.0f, 0x1.000002p-40f, 7, 12,
         Filler([](std::mt19937& rng) { return Uniform(rng, -8.0f, 8.0f); }), Fallbacks::kAny},
        // One row of large values that cancel within a stencil, above rows
        // near 1: the sums round in double where extended keeps the bits.
        {"CancellingRow", 1.0f, 0.01f, 6, 14,
         [](Grid& g, unsigned seed) {
             std::mt19937 rng(seed);
             g.FillWith([&] { return Uniform(rng, 0.0f, 1.0f); });
             for (int c = 0; c < g.ColCount(); ++c) {
                 g.At(3, c) = c % 2 ? 0x1.5p60f : -0x1.5p60f;
             }
         },
         Fallbacks::kSome},
        {"SignedZeros", -0.0f, 0.5f, 5, 9,
         Filler([](std::mt19937& rng) { return rng() % 2 ? 0.0f : -0.0f; }), Fallbacks::kEvery},
        {"SignedZerosAndNegativeRate", 0.0f, -2.0f, 5, 9,
         Filler([](std::mt19937& rng) { return rng() % 2 ? 0.0f : -0.0f; }), Fallbacks::kEvery},
        {"Subnormals", 0.0f, 0.5f, 6, 11, Filler([](std::mt19937& rng) {
             return std::ldexp(static_cast<float>(static_cast<int>(rng() % 2001) - 1000), -149);
         }),
         Fallbacks::kAny},
        {"SubnormalsAndTheSmallestNormals", 0x1p-126f, 0.25f, 6, 11,
         Filler([](std::mt19937& rng) { return WithExponent(rng, -149, -120); }), Fallbacks::kAny},
        {"NearTheLargestFloat", -std::numeric_limits<float>::max(), 1.5f, 6, 11,
         Filler([](std::mt19937& rng) { return WithExponent(rng, 125, 127); }), Fallbacks::kAny},
        {"QuietNaNs", 1.0f, 0.01f, 6, 11,
         Filler([](std::mt19937& rng) { return rng() % 7 ? Uniform(rng, 0, 1) : kQuietNaN; }),
         Fallbacks::kSome},
        {"Infinities", 1.0f, 0.01f, 6, 11, Filler([](std::mt19937& rng) {
             const unsigned pick = rng() % 9;
             return pick == 0 ? kInf : pick == 1 ? -kInf : Uniform(rng, 0, 1);
         }),
         Fallbacks::kEvery},
    };
    return cases;
}

class GuardedSweep : public testing::TestWithParam<std::tuple<VectorUnit, std::string>> {
  protected:
    const GuardCase& Case() const {
        for (const GuardCase& c : GuardCases()) {
            if (c.name == std::get<1>(GetParam())) return c;
        }
        throw std::invalid_argument(std::get<1>(GetParam()));
    }
};

// The guarded sweep beside the extended one on the same grids, over several
// seeds, distinct source and destination.
TEST_P(GuardedSweep, WritesWhatTheExtendedFormulaWrites) {
    const VectorUnit unit = std::get<0>(GetParam());
    const GuardCase& c = Case();
    const int interior = (c.rows - 2) * (c.cols - 2);
    int total = 0;
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE(testing::Message() << "seed " << seed);
        Grid source(c.rows, c.cols);
        c.fill(source, seed);
        const Grid untouched = source;
        Grid fast(c.rows, c.cols, -7.5f);
        Grid expected = fast;
        const int fell_back = detail::RelaxBiasedGuarded(source.StrideRows(), fast.StrideRows(),
                                                         c.rows, c.cols, c.bias, c.rate, unit);
        detail::RelaxBiasedExtended(source.StrideRows(), expected.StrideRows(), c.rows, c.cols,
                                    c.bias, c.rate);
        ASSERT_TRUE(SameBits(fast, expected));
        EXPECT_TRUE(SameBits(source, untouched));
        ASSERT_GE(fell_back, 0);
        ASSERT_LE(fell_back, interior);
        if (c.fallbacks == Fallbacks::kEvery) {
            EXPECT_EQ(fell_back, interior);
        }
        total += fell_back;
    }
    RecordProperty("fallbacks", total);
    if (c.fallbacks == Fallbacks::kFew) {
        EXPECT_LE(total, 20 * interior / 1000);
    }
    // Cases built to need the extended formula must reach it.
    if (c.fallbacks == Fallbacks::kSome) {
        EXPECT_GT(total, 0);
    }
}

std::vector<std::string> GuardCaseNames() {
    std::vector<std::string> names;
    for (const GuardCase& c : GuardCases()) {
        names.push_back(c.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedSweep,
                         testing::Combine(testing::ValuesIn(VectorUnitsOfThisCpu()),
                                          testing::ValuesIn(GuardCaseNames())),
                         [](const auto& info) {
                             return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

// Calls outside the proof: the whole sweep takes the extended formula in
// traversal order, and the count says so.
struct WholeCallCase {
    std::string name;
    int rows;
    int cols;
    float bias;
    float rate;
    // Sets up the grids of the case from a fixed seed, calls sweep(source,
    // destination) once and returns the grid written.
    std::function<Grid(const std::function<void(RowTable, RowTable)>& sweep)> run;
};

Grid Filled(int rows, int cols, unsigned seed) {
    Grid g(rows, cols);
    g.FillWith(Values(seed));
    return g;
}

const std::vector<WholeCallCase>& WholeCallCases() {
    static const std::vector<WholeCallCase> cases = {
        // Each cell sees the new row above it and the new cell to its left.
        {"InPlace", 7, 13, 1.0f, 0.01f,
         [](const auto& sweep) {
             Grid g = Filled(7, 13, 1);
             sweep(g.StrideRows(), g.StrideRows());
             return g;
         }},
        // Each written cell is the right-hand neighbour of the next one.
        {"DestinationOneCellRightOfTheSource", 7, 13, 1.0f, 0.01f,
         [](const auto& sweep) {
             Grid g = Filled(7, 13, 2);
             std::vector<float*> shifted;
             for (int r = 0; r < 7; ++r) {
                 shifted.push_back(&g.At(r, 1));
             }
             sweep(g.Rows(), shifted.data());
             return g;
         }},
        // Entry 2 of the source table lies elsewhere, so stencils of row 3
        // read rows that a scan by the stride misses; there the sums cancel.
        {"SourceRowsNotEquallySpaced", 7, 13, 1.0f, 0.01f,
         [](const auto& sweep) {
             Grid source = Filled(7, 13, 3);
             Grid elsewhere(3, 13, 0.5f);
             for (int c = 0; c < 13; ++c) {
                 elsewhere.At(0, c) = 0x1.5p60f;
                 elsewhere.At(2, c) = -0x1.5p60f;
             }
             std::vector<float*> table(source.Rows(), source.Rows() + 7);
             table[2] = &elsewhere.At(0, 0);
             Grid destination(7, 13);
             sweep(table.data(), destination.Rows());
             return destination;
         }},
        {"ThreeInteriorColumns", 9, 5, 1.0f, 0.01f,
         [](const auto& sweep) {
             const Grid source = Filled(9, 5, 4);
             Grid copy = source;
             Grid destination(9, 5);
             sweep(copy.StrideRows(), destination.StrideRows());
             return destination;
         }},
        {"InfiniteBias", 6, 9, kInf, 0.01f,
         [](const auto& sweep) {
             Grid source = Filled(6, 9, 5);
             Grid destination(6, 9);
             sweep(source.StrideRows(), destination.StrideRows());
             return destination;
         }},
        {"NaNRate", 6, 9, 1.0f, kQuietNaN,
         [](const auto& sweep) {
             Grid source = Filled(6, 9, 6);
             Grid destination(6, 9);
             sweep(source.StrideRows(), destination.StrideRows());
             return destination;
         }},
    };
    return cases;
}

class GuardedSweepWholeCall : public testing::TestWithParam<std::tuple<VectorUnit, std::string>> {};

TEST_P(GuardedSweepWholeCall, TakesTheExtendedFormulaThroughout) {
    const auto& [unit, name] = GetParam();
    const WholeCallCase* found = nullptr;
    for (const WholeCallCase& c : WholeCallCases()) {
        if (c.name == name) found = &c;
    }
    ASSERT_NE(found, nullptr);
    const WholeCallCase& c = *found;
    int fell_back = -1;
    const Grid fast = c.run([&](RowTable s, RowTable d) {
        fell_back = detail::RelaxBiasedGuarded(s, d, c.rows, c.cols, c.bias, c.rate, unit);
    });
    const Grid expected = c.run([&](RowTable s, RowTable d) {
        detail::RelaxBiasedExtended(s, d, c.rows, c.cols, c.bias, c.rate);
    });
    EXPECT_TRUE(SameBits(fast, expected));
    EXPECT_EQ(fell_back, (c.rows - 2) * (c.cols - 2));
}

std::vector<std::string> WholeCallCaseNames() {
    std::vector<std::string> names;
    for (const WholeCallCase& c : WholeCallCases()) {
        names.push_back(c.name);
    }
    return names;
}

INSTANTIATE_TEST_SUITE_P(Cases, GuardedSweepWholeCall,
                         testing::Combine(testing::ValuesIn(VectorUnitsOfThisCpu()),
                                          testing::ValuesIn(WholeCallCaseNames())),
                         [](const auto& info) {
                             return NameOf(std::get<0>(info.param)) + "_" + std::get<1>(info.param);
                         });

// Floating-point modes the guard's proof is not made for, restored on leaving.
class ModeChange {
  public:
    ModeChange() { std::fegetenv(&saved_); }
    ~ModeChange() { std::fesetenv(&saved_); }
    ModeChange(const ModeChange&) = delete;
    ModeChange& operator=(const ModeChange&) = delete;

  private:
    std::fenv_t saved_;
};

struct ModeCase {
    std::string name;
    std::function<void()> enter;
};

class GuardedSweepInOtherModes : public testing::TestWithParam<std::tuple<VectorUnit, int>> {
  public:
    static const std::vector<ModeCase>& Modes() {
        static const std::vector<ModeCase> modes = {
            {"RoundingTowardZero", [] { std::fesetround(FE_TOWARDZERO); }},
            {"RoundingUpward", [] { std::fesetround(FE_UPWARD); }},
            {"SseFlushToZeroAndDenormalsAreZero", [] { _mm_setcsr(_mm_getcsr() | 0x8040u); }},
            {"X87AtDoublePrecision",
             [] {
                 fpu_control_t cw;
                 _FPU_GETCW(cw);
                 cw = (cw & ~_FPU_EXTENDED) | _FPU_DOUBLE;
                 _FPU_SETCW(cw);
             }},
        };
        return modes;
    }
};

// Subnormal inputs show flush-to-zero; the wide range shows the rounding.
TEST_P(GuardedSweepInOtherModes, TakesTheExtendedFormulaThroughout) {
    const auto& [unit, mode] = GetParam();
    Grid source(6, 11);
    std::mt19937 rng(8);
    source.FillWith([&] { return WithExponent(rng, -149, 20); });
    Grid fast(6, 11);
    Grid expected(6, 11);
    int fell_back = -1;
    {
        ModeChange change;
        Modes()[mode].enter();
        fell_back = detail::RelaxBiasedGuarded(source.StrideRows(), fast.StrideRows(), 6, 11, 0.5f,
                                               0.01f, unit);
        detail::RelaxBiasedExtended(source.StrideRows(), expected.StrideRows(), 6, 11, 0.5f, 0.01f);
    }
    EXPECT_TRUE(SameBits(fast, expected));
    EXPECT_EQ(fell_back, 4 * 9);
}

INSTANTIATE_TEST_SUITE_P(Modes, GuardedSweepInOtherModes,
                         testing::Combine(testing::ValuesIn(VectorUnitsOfThisCpu()),
                                          testing::Range(0, 4)),
                         [](const auto& info) {
                             return NameOf(std::get<0>(info.param)) + "_" +
                                    GuardedSweepInOtherModes::Modes()[std::get<1>(info.param)].name;
                         });

// ---------------------------------------------------------------------------
// The other sweeps

TEST(Sweeps, PlainDeltaAndUnmaskedMaskedWriteTheSameGrid) {
    Grid s(7, 9);
    s.FillWith(Values(11));
    Grid plain(7, 9, 2.0f);
    Grid delta(7, 9, 2.0f);
    Grid masked(7, 9, 2.0f);
    Mask zeros(7, 9, 0);
    RelaxPlain(s.Rows(), plain.Rows(), 7, 9);
    RelaxDelta(s.Rows(), delta.Rows(), 7, 9);
    RelaxMasked(s.Rows(), masked.Rows(), zeros.Rows(), 7, 9);
    EXPECT_TRUE(SameBits(delta, plain));
    EXPECT_TRUE(SameBits(masked, plain));
}

TEST(Sweeps, AllOnesMaskLeavesTheDestination) {
    Grid s(7, 9);
    s.FillWith(Values(12));
    Grid d(7, 9);
    d.FillWith(Values(13));
    const Grid before = d;
    Mask ones(7, 9, 1);
    RelaxMasked(s.Rows(), d.Rows(), ones.Rows(), 7, 9);
    EXPECT_TRUE(SameBits(d, before));
}

TEST(Sweeps, UniformGridReportsNoChange) {
    Grid s(6, 8, 0.7f);
    Grid d(6, 8, 0.7f);
    EXPECT_EQ(RelaxDelta(s.Rows(), d.Rows(), 6, 8), 0);
    EXPECT_EQ(RelaxOver(s.Rows(), d.Rows(), 6, 8, 0.5f), 0);
    EXPECT_TRUE(SameBits(d, Grid(6, 8, 0.7f)));
}

TEST(Sweeps, OverWithFactorZeroIsDelta) {
    Values values(17);
    for (int trial = 0; trial < 10; ++trial) {
        Grid s(11, 13);
        s.FillWith(values);
        Grid delta(11, 13);
        delta.FillWith(values);
        Grid over = delta;
        const Ext delta_sum = RelaxDelta(s.Rows(), delta.Rows(), 11, 13);
        const Ext over_sum = RelaxOver(s.Rows(), over.Rows(), 11, 13, 0.0f);
        EXPECT_TRUE(SameBits(over, delta));
        EXPECT_EQ(over_sum, delta_sum);
    }
}

TEST(Sweeps, OverRelaxationOfOnesOntoZeros) {
    Grid s(6, 9, 1.0f);
    Grid d(6, 9, 0.0f);
    EXPECT_EQ(RelaxOver(s.Rows(), d.Rows(), 6, 9, 0.5f), 4 * 7);
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 7; ++c) {
            EXPECT_EQ(d.At(r, c), 1.5f);
        }
    }
}

// The change is measured against the unrounded average and summed in
// extended precision: here h = (1 + 2^-23 + 2^-30) / 4 needs 31 bits, and
// three of them 33.
TEST(Sweeps, DeltaAndOverSumUnroundedChanges) {
    Grid s(3, 5, 0.0f);
    for (int c = 1; c <= 3; ++c) {
        s.At(0, c) = 1.0f + 0x1p-23f;
        s.At(2, c) = 0x1p-30f;
    }
    const Ext h = (Ext{1.0f + 0x1p-23f} + 0x1p-30f) * 0.25L;
    Grid d(3, 5, 0.0f);
    EXPECT_EQ(RelaxDelta(s.Rows(), d.Rows(), 3, 5), (h + h) + h);
    Grid e(3, 5, 0.0f);
    EXPECT_EQ(RelaxOver(s.Rows(), e.Rows(), 3, 5, 0.5f), (h + h) + h);
}

// With one grid as source and destination, cell (r, c) sees the new cell
// (r, c-1) and the new row r+1.
TEST(Sweeps, InPlaceSweepSeesCellsWrittenBeforeIt) {
    Grid g(4, 4, 0.0f);
    g.At(1, 0) = 4.0f;
    g.At(3, 1) = 8.0f;
    RelaxPlain(g.Rows(), g.Rows(), 4, 4);
    // Row 2 first: (2, 1) = 8/4, (2, 2) = 2/4. Then row 1: (1, 1) = (4 + 2)/4,
    // (1, 2) = (1.5 + 0.5)/4.
    EXPECT_EQ(g.At(2, 1), 2.0f);
    EXPECT_EQ(g.At(2, 2), 0.5f);
    EXPECT_EQ(g.At(1, 1), 1.5f);
    EXPECT_EQ(g.At(1, 2), 0.5f);
}

TEST(RelaxMaskedEdges, ThreeByThreeWritesAllNineCells) {
    Grid s(3, 3);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            s.At(r, c) = static_cast<float>(3 * r + c + 1);
        }
    }
    Grid d(3, 3, -1.0f);
    Mask zeros(3, 3, 0);
    RelaxMaskedEdges(s.Rows(), d.Rows(), zeros.Rows(), 3, 3);
    // Source 1 2 3 / 4 5 6 / 7 8 9; e.g. (1, 0) = ((2 * 5) + 1 + 7) / 4.
    const float expected[3][3] = {{3.0f, 3.5f, 4.0f}, {4.5f, 5.0f, 5.5f}, {6.0f, 6.5f, 7.0f}};
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(d.At(r, c), expected[r][c]) << r << ", " << c;
        }
    }
}

TEST(RelaxMaskedEdges, UniformSourceGivesAUniformDestination) {
    Grid s(5, 8, -2.25f);
    Grid d(5, 8, 9.0f);
    Mask zeros(5, 8, 0);
    RelaxMaskedEdges(s.Rows(), d.Rows(), zeros.Rows(), 5, 8);
    Grid expected(5, 8, -2.25f);
    EXPECT_TRUE(SameBits(d, expected));
}

// Mask byte 2 keeps an interior cell but lets an edge or corner cell be
// written; byte 1 keeps both.
TEST(RelaxMaskedEdges, MaskByteTwoKeepsTheInteriorOnly) {
    constexpr float kMarker = 42.0f;
    struct Case {
        int r, c;
        std::uint8_t byte;
        bool written;
    };
    const Case cases[] = {{2, 2, 0, true},  {2, 2, 1, false}, {2, 2, 2, false}, {0, 2, 2, true},
                          {0, 2, 1, false}, {2, 4, 2, true},  {2, 4, 1, false}, {3, 0, 2, true},
                          {4, 4, 2, true},  {0, 0, 1, false}, {4, 0, 2, true},  {4, 2, 1, false}};
    for (const Case& k : cases) {
        Grid s(5, 5, 1.0f);
        Grid d(5, 5, kMarker);
        Mask mask(5, 5, 0);
        mask.At(k.r, k.c) = k.byte;
        RelaxMaskedEdges(s.Rows(), d.Rows(), mask.Rows(), 5, 5);
        EXPECT_EQ(d.At(k.r, k.c) != kMarker, k.written)
            << "(" << k.r << ", " << k.c << ") byte " << int{k.byte};
        for (int r = 0; r < 5; ++r) {
            for (int c = 0; c < 5; ++c) {
                if (r != k.r || c != k.c) {
                    EXPECT_EQ(d.At(r, c), 1.0f);
                }
            }
        }
    }
}

// The ring runs after the interior: in place, it sees the interior's new
// values.
TEST(RelaxMaskedEdges, InPlaceRingRunsAfterTheInterior) {
    Grid g(4, 3, 0.0f);
    g.At(2, 1) = 8.0f;
    Mask zeros(4, 3, 0);
    RelaxMaskedEdges(g.Rows(), g.Rows(), zeros.Rows(), 4, 3);
    // Interior: (2, 1) = 0, then (1, 1) = 0 from the new row 2.
    EXPECT_EQ(g.At(2, 1), 0.0f);
    EXPECT_EQ(g.At(1, 1), 0.0f);
    // Everything is zero now; with distinct grids the ring would have seen the 8.
    Grid s(4, 3, 0.0f);
    s.At(2, 1) = 8.0f;
    Grid d(4, 3, 0.0f);
    RelaxMaskedEdges(s.Rows(), d.Rows(), zeros.Rows(), 4, 3);
    EXPECT_EQ(d.At(2, 0), 4.0f);
    EXPECT_EQ(g.At(2, 0), 0.0f);
}

// ---------------------------------------------------------------------------
// Differences

TEST(DifferenceRoutines, ConstantSourceGivesPositiveZero) {
    for (const std::string name :
         {"GradientMagnitude", "GradientAngle", "NegGradientX", "NegGradientY"}) {
        Grid s(5, 7, 0.625f);
        Grid d(5, 7, 3.0f);
        Mask zeros(5, 7, 0);
        KernelNamed(name).fast(s.Rows(), d.Rows(), zeros.Rows(), 5, 7);
        for (int r = 1; r <= 3; ++r) {
            for (int c = 1; c <= 5; ++c) {
                EXPECT_EQ(std::bit_cast<std::uint32_t>(d.At(r, c)), 0u) << name;
            }
        }
    }
}

struct LinearField {
    const char* name;
    float a;  // along the row
    float b;  // across rows
    float angle;
};

void PrintTo(const LinearField& f, std::ostream* os) {
    *os << f.name;
}

class LinearFields : public testing::TestWithParam<LinearField> {};

// S[r][c] = a*c + b*r: -a, -b, sqrt(a^2 + b^2) and atan2(a, b) at every cell.
TEST_P(LinearFields, GiveTheirGradient) {
    const LinearField& f = GetParam();
    Grid s(6, 7);
    for (int r = 0; r < 6; ++r) {
        for (int c = 0; c < 7; ++c) {
            s.At(r, c) = f.a * c + f.b * r;
        }
    }
    Mask zeros(6, 7, 0);
    Grid x(6, 7), y(6, 7), magnitude(6, 7), angle(6, 7);
    NegGradientX(s.Rows(), x.Rows(), zeros.Rows(), 6, 7);
    NegGradientY(s.Rows(), y.Rows(), zeros.Rows(), 6, 7);
    GradientMagnitude(s.Rows(), magnitude.Rows(), zeros.Rows(), 6, 7);
    GradientAngle(s.Rows(), angle.Rows(), zeros.Rows(), 6, 7);
    const float length = static_cast<float>(std::sqrt(Ext{f.a} * f.a + Ext{f.b} * f.b));
    for (int r = 1; r <= 4; ++r) {
        for (int c = 1; c <= 5; ++c) {
            EXPECT_EQ(x.At(r, c), -f.a);
            EXPECT_EQ(y.At(r, c), -f.b);
            EXPECT_EQ(magnitude.At(r, c), length);
            EXPECT_EQ(angle.At(r, c), f.angle);
        }
    }
}

constexpr Ext kPi = std::numbers::pi_v<Ext>;
INSTANTIATE_TEST_SUITE_P(
    Quadrants, LinearFields,
    testing::Values(
        LinearField{"AlongRows", 0.5f, 0.0f, static_cast<float>(kPi / 2)},
        LinearField{"AcrossRows", 0.0f, 0.75f, 0.0f},
        LinearField{"DownAcrossRows", 0.0f, -1.0f, static_cast<float>(kPi)},
        LinearField{"BackAlongRows", -2.0f, 0.0f, static_cast<float>(-kPi / 2)},
        LinearField{"First", 3.0f, 4.0f, static_cast<float>(std::atan2(3.0L, 4.0L))},
        LinearField{"Second", 3.0f, -4.0f, static_cast<float>(std::atan2(3.0L, -4.0L))},
        LinearField{"Third", -3.0f, -4.0f, static_cast<float>(std::atan2(-3.0L, -4.0L))},
        LinearField{"Fourth", -3.0f, 4.0f, static_cast<float>(std::atan2(-3.0L, 4.0L))}),
    [](const auto& info) { return std::string(info.param.name); });

// Right to left: in place, (1, 1) sees the new (1, 2).
TEST(DifferenceRoutines, InPlaceWalkGoesRightToLeft) {
    Grid g(3, 4, 0.0f);
    g.At(1, 3) = 4.0f;
    Mask zeros(3, 4, 0);
    NegGradientX(g.Rows(), g.Rows(), zeros.Rows(), 3, 4);
    EXPECT_EQ(g.At(1, 2), -2.0f);  // 0.5 * (0 - 4)
    EXPECT_EQ(g.At(1, 1), 1.0f);   // 0.5 * (0 - -2)
}

// ---------------------------------------------------------------------------
// Interpolation

using Interpolator = void (*)(RowTable, int, int);
using Floats = ScatteredRows<float>;

constexpr float kUnset = -99.0f;

float Mid(float a, float b) {
    return static_cast<float>((Ext{a} + b) * 0.5L);
}

TEST(Interpolate, ThreeByThreeFromItsCorners) {
    Floats t(3, 3, kUnset);
    const float a = 0.1f, b = 7.3f, c = -2.9f, d = 1e-3f;
    t.At(0, 0) = a;
    t.At(0, 2) = b;
    t.At(2, 0) = c;
    t.At(2, 2) = d;
    Interpolate2(t.Rows(), 3, 3);
    EXPECT_EQ(t.At(0, 1), Mid(a, b));
    EXPECT_EQ(t.At(2, 1), Mid(c, d));
    EXPECT_EQ(t.At(1, 0), Mid(a, c));
    EXPECT_EQ(t.At(1, 2), Mid(b, d));
    EXPECT_EQ(t.At(1, 1), Mid(t.At(0, 1), t.At(2, 1)));
    EXPECT_EQ(t.At(0, 0), a);
    EXPECT_EQ(t.At(0, 2), b);
    EXPECT_EQ(t.At(2, 0), c);
    EXPECT_EQ(t.At(2, 2), d);
}

// A field linear in row and column, known at every 8th node, is reproduced at
// every node by Interpolate8, Interpolate4 and Interpolate2 in turn.
TEST(Interpolate, LinearFieldIsReproducedExactly) {
    const std::pair<int, int> shapes[] = {{9, 9}, {17, 9}, {9, 25}, {17, 17}};
    for (const auto& [rows, cols] : shapes) {
        auto field = [](int r, int c) { return 0.75f + r + 2.0f * c; };
        Floats t(rows, cols, kUnset);
        for (int r = 0; r < rows; r += 8) {
            for (int c = 0; c < cols; c += 8) {
                t.At(r, c) = field(r, c);
            }
        }
        Interpolate8(t.Rows(), rows, cols);
        Interpolate4(t.Rows(), rows, cols);
        Interpolate2(t.Rows(), rows, cols);
        for (int r = 0; r < rows; ++r) {
            for (int c = 0; c < cols; ++c) {
                EXPECT_EQ(t.At(r, c), field(r, c))
                    << rows << " x " << cols << " at " << r << ", " << c;
            }
        }
    }
}

// Which cells a call writes, found by filling the grid with distinct values.
struct Written {
    const char* name;
    Interpolator routine;
    int rows, cols;
    std::vector<std::pair<int, int>> cells;
};

// Curved in both directions, so that every midpoint differs from the value
// it replaces.
float Curved(int r, int c) {
    return static_cast<float>(1000 + 7 * r * r + 3 * c * c + r * c);
}

void PrintTo(const Written& w, std::ostream* os) {
    *os << w.name;
}

class InterpolateWrites : public testing::TestWithParam<Written> {};

TEST_P(InterpolateWrites, ExactlyTheseCells) {
    const Written& w = GetParam();
    Floats t(w.rows, w.cols);
    for (int r = 0; r < w.rows; ++r) {
        for (int c = 0; c < w.cols; ++c) {
            t.At(r, c) = Curved(r, c);
        }
    }
    w.routine(t.Rows(), w.rows, w.cols);
    std::vector<std::pair<int, int>> changed;
    for (int r = 0; r < w.rows; ++r) {
        for (int c = 0; c < w.cols; ++c) {
            if (t.At(r, c) != Curved(r, c)) changed.emplace_back(r, c);
        }
    }
    EXPECT_EQ(changed, w.cells);
}

INSTANTIATE_TEST_SUITE_P(
    Shapes, InterpolateWrites,
    testing::Values(
        Written{"Two3x3", Interpolate2, 3, 3, {{0, 1}, {1, 0}, {1, 1}, {1, 2}, {2, 1}}},
        Written{"Two4x4", Interpolate2, 4, 4, {{1, 2}, {2, 0}, {2, 1}, {2, 2}, {2, 3}, {3, 2}}},
        Written{"Four5x5", Interpolate4, 5, 5, {{0, 2}, {2, 0}, {2, 2}, {2, 4}, {4, 2}}},
        Written{"Eight9x9", Interpolate8, 9, 9, {{0, 4}, {4, 0}, {4, 4}, {4, 8}, {8, 4}}},
        // Below the minimum size only the direction that has room is refined.
        Written{"TwoOneRow", Interpolate2, 1, 5, {{0, 1}, {0, 3}}},
        Written{"TwoOneColumn", Interpolate2, 5, 1, {{1, 0}, {3, 0}}},
        Written{"Two2x2", Interpolate2, 2, 2, {}},
        Written{"Eight5x9", Interpolate8, 5, 9, {{4, 4}}},
        Written{"Four9x3", Interpolate4, 9, 3, {{2, 0}, {2, 2}, {6, 0}, {6, 2}}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Interpolate, FourByFourUsesTheLatticeFromTheLastRowAndColumn) {
    Floats t(4, 4);
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            t.At(r, c) = static_cast<float>(r * r + 3 * c);
        }
    }
    Interpolate2(t.Rows(), 4, 4);
    EXPECT_EQ(t.At(3, 2), Mid(9.0f + 3, 9.0f + 9));
    EXPECT_EQ(t.At(1, 2), Mid(1.0f + 3, 1.0f + 9));
    EXPECT_EQ(t.At(2, 0), Mid(1.0f, 9.0f));
    EXPECT_EQ(t.At(2, 2), Mid(t.At(1, 2), t.At(3, 2)));
    EXPECT_EQ(t.At(0, 0), 0.0f);
    EXPECT_EQ(t.At(0, 3), 9.0f);
}

TEST(Interpolate, EmptyGridIsNotRead) {
    Interpolate2(nullptr, 0, 0);
    Interpolate4(nullptr, 0, 5);
    Interpolate8(nullptr, -3, 9);
}

// ---------------------------------------------------------------------------
// NetResistance

TEST(NetResistance, ZeroAnglesGiveColumnsOverRowsTimesTheFullResistivity) {
    Floats g(16, 32, 0.0f);
    EXPECT_EQ(NetResistance(g.Rows(), 16, 32, 1.0f, 0.01f), 2.0199999995529656);
}

TEST(NetResistance, AnglesAtRightAnglesGiveExactlyTheBase) {
    Floats g(16, 32, std::numbers::pi_v<float> / 2);
    EXPECT_EQ(NetResistance(g.Rows(), 16, 32, 1.0f, 0.01f), 2.0);
}

TEST(NetResistance, MagnitudeZeroGivesColumnsOverRowsTimesTheBase) {
    Floats g(5, 9);
    Values values(23);
    for (int r = 0; r < 5; ++r) {
        for (int c = 0; c < 9; ++c) {
            g.At(r, c) = values();
        }
    }
    EXPECT_DOUBLE_EQ(NetResistance(g.Rows(), 5, 9, 1.5f, 0.0f), 9 * 1.5 / 5);
}

// The series-parallel and parallel-series bounds, in closed form.
std::pair<double, double> Bounds(Floats& g, int rows, int cols, double base, double magnitude) {
    auto rho = [&](int i, int j) {
        const double c = std::cos(static_cast<double>(g.At(i, j)));
        return base + magnitude * c * c;
    };
    double conductance = 0;
    for (int i = 0; i < rows; ++i) {
        double series = 0;
        for (int j = 0; j < cols; ++j) {
            series += rho(i, j);
        }
        conductance += 1 / series;
    }
    double parallel_series = 0;
    for (int j = 0; j < cols; ++j) {
        double column = 0;
        for (int i = 0; i < rows; ++i) {
            column += 1 / rho(i, j);
        }
        parallel_series += 1 / column;
    }
    return {1 / conductance, parallel_series};
}

TEST(NetResistance, LiesBetweenItsBoundsAndIgnoresTheSignOfTheAngles) {
    std::mt19937 rng(31);
    std::uniform_real_distribution<float> angle(-3.0f, 3.0f);
    for (int trial = 0; trial < 20; ++trial) {
        Floats g(16, 32);
        Floats negated(16, 32);
        for (int r = 0; r < 16; ++r) {
            for (int c = 0; c < 32; ++c) {
                g.At(r, c) = angle(rng);
                negated.At(r, c) = -g.At(r, c);
            }
        }
        const double r = NetResistance(g.Rows(), 16, 32, 1.0f, 0.01f);
        const auto [series_parallel, parallel_series] = Bounds(g, 16, 32, 1.0, 0.01f);
        EXPECT_GT(series_parallel, parallel_series);
        EXPECT_LT(r, series_parallel);
        EXPECT_GT(r, parallel_series);
        EXPECT_EQ(NetResistance(negated.Rows(), 16, 32, 1.0f, 0.01f), r);
    }
}

// ---------------------------------------------------------------------------
// ContourCell

struct ContourCase {
    const char* name;
    float a, b, c, d;  // corners (row, col), (row, col+1), (row+1, col+1), (row+1, col)
    int row, col;
    float level;
    std::vector<float> out;
};

void PrintTo(const ContourCase& k, std::ostream* os) {
    *os << k.name;
}

class ContourCells : public testing::TestWithParam<ContourCase> {};

TEST_P(ContourCells, FindsTheCrossingsInEdgeOrder) {
    const ContourCase& k = GetParam();
    Floats g(k.row + 2, k.col + 2, 5.0f);
    g.At(k.row, k.col) = k.a;
    g.At(k.row, k.col + 1) = k.b;
    g.At(k.row + 1, k.col + 1) = k.c;
    g.At(k.row + 1, k.col) = k.d;
    std::vector<float> out(8, -77.0f);
    const int n = ContourCell(g.Rows(), k.row, k.col, k.level, out.data());
    ASSERT_EQ(n, static_cast<int>(k.out.size()));
    EXPECT_EQ(std::vector<float>(out.begin(), out.begin() + n), k.out);
    EXPECT_TRUE(std::all_of(out.begin() + n, out.end(), [](float v) { return v == -77.0f; }))
        << "written past the crossings";
}

const float kNaN = std::numeric_limits<float>::quiet_NaN();

INSTANTIATE_TEST_SUITE_P(
    Cases, ContourCells,
    testing::Values(
        ContourCase{"AllAtTheLevel", 0.5f, 0.5f, 0.5f, 0.5f, 1, 1, 0.5f, {}},
        ContourCase{"AllBelow", 0.0f, 0.1f, 0.2f, 0.3f, 1, 1, 0.5f, {}},
        ContourCase{"AllAbove", 1.0f, 0.9f, 0.8f, 0.7f, 1, 1, 0.5f, {}},
        ContourCase{"AcrossTheRows", 0, 1, 1, 0, 2, 3, 0.5f, {3.5f, 2, 3.5f, 3}},
        ContourCase{"AcrossTheColumns", 0, 0, 1, 1, 2, 3, 0.25f, {4, 2.25f, 3, 2.25f}},
        ContourCase{"OneAtTheLevelRestBelow", 0.5f, 0, 0, 0, 2, 3, 0.5f, {3, 2, 3, 2}},
        ContourCase{"OneAtTheLevelRestAbove", 0.5f, 1, 1, 1, 2, 3, 0.5f, {}},
        ContourCase{"NaNIsNotBelow", kNaN, 1, 1, 1, 2, 3, 0.5f, {}},
        ContourCase{"Saddle", 0, 1, 0, 1, 0, 0, 0.5f, {0.5f, 0, 1, 0.5f, 0.5f, 1, 0, 0.5f}},
        ContourCase{"OtherSaddle", 1, 0, 1, 0, 0, 0, 0.5f, {0.5f, 0, 1, 0.5f, 0.5f, 1, 0, 0.5f}}),
    [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------------------
// No kernel allocates.

TEST(Kernels, DoNotAllocate) {
    Grid source(17, 33);
    source.FillWith(Values(41));
    Grid destination(17, 33);
    Mask mask(17, 33, 0);
    Floats lattice(17, 33, 1.0f);
    float out[8];
    const RowTable s = source.StrideRows();
    const RowTable d = destination.StrideRows();
    const CellMask m = mask.Rows();
    const std::size_t at_start = allocations;
    const auto probe = std::make_unique<std::vector<float>>(100);
    ASSERT_GT(allocations, at_start) << "the counting operator new is not in use";

    const std::size_t before = allocations;
    RelaxBiased(s, d, 17, 33, 1.0f, 0.01f);
    RelaxPlain(s, d, 17, 33);
    RelaxDelta(s, d, 17, 33);
    RelaxOver(s, d, 17, 33, 0.5f);
    RelaxMasked(s, d, m, 17, 33);
    RelaxMaskedEdges(s, d, m, 17, 33);
    GradientMagnitude(s, d, m, 17, 33);
    GradientAngle(s, d, m, 17, 33);
    NegGradientX(s, d, m, 17, 33);
    NegGradientY(s, d, m, 17, 33);
    Interpolate8(lattice.Rows(), 17, 33);
    Interpolate4(lattice.Rows(), 17, 33);
    Interpolate2(lattice.Rows(), 17, 33);
    NetResistance(source.Rows(), 17, 33, 1.0f, 0.01f);
    ContourCell(source.Rows(), 3, 4, 0.5f, out);
    EXPECT_EQ(allocations, before);
}

}  // namespace
}  // namespace numeric
