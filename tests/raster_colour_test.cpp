// Palette blending and rotation; histograms, sums and extremes.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <sstream>
#include <vector>

#include "raster/measure.h"
#include "raster/palette.h"
#include "tests/raster_canvas.h"

namespace {

using raster_test::Canvas;
using raster_test::SameBytes;

using Palette = std::array<std::uint8_t, 1024>;

// Byte pair i of the whole 256 x 256 domain, a chunk of 1024 at a time.
void DomainChunk(int chunk, Palette& a, Palette& b) {
    // Each chunk holds four values of A, each with all 256 values of B, so 64 chunks cover the
    // 65536 pairs. Chunk 1 starts at pair 1024, which is A = 4 and B = 0.
    for (int i = 0; i < 1024; ++i) {
        const int pair = chunk * 1024 + i;
        a[i] = static_cast<std::uint8_t>(pair >> 8);
        b[i] = static_cast<std::uint8_t>(pair & 0xFF);
    }
}

// The float-factor blend written plainly: B moved toward A by the share f /
// 65536 of the distance, rounded to the nearest step, halves toward A.
int PlainBlend(int a, int b, double t) {
    // The factor runs from 0 to 65535. At t = 0.5 the product 32767.5 rounds to the even neighbour
    // 32768 in the default rounding mode, exactly half of 65536.
    const double f = std::nearbyint(t * 65535.0);
    const int d = a - b;
    // Rounding works on the absolute distance and the sign is applied afterwards, so halves go
    // toward A from both sides. A = 3 and B = 0 at one half give floor(1.5 + 0.5) = 2.
    const double m = std::floor(std::abs(d) * f / 65536.0 + 0.5);
    return d < 0 ? b - int(m) : b + int(m);
}

class BlendPaletteFactors : public ::testing::TestWithParam<float> {};

TEST_P(BlendPaletteFactors, WholeByteDomainMatchesThePlainFormula) {
    const float t = GetParam();
    Palette a, b, d;
    for (int chunk = 0; chunk < 64; ++chunk) {
        DomainChunk(chunk, a, b);
        raster::BlendPalette(a.data(), b.data(), d.data(), t);
        for (int i = 0; i < 1024; ++i) {
            // The casts make the message show numbers, since a std::uint8_t would be streamed as a
            // character.
            ASSERT_EQ(d[i], PlainBlend(a[i], b[i], t)) << "A " << int(a[i]) << ", B " << int(b[i]);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Raster, BlendPaletteFactors,
                         ::testing::Values(0.0f, 0.25f, 0.5f, 1.0f / 3.0f, 0.7f, 0.99999f, 1.0f),
                         [](const auto& info) {
                             // GoogleTest accepts letters, digits and underscores in these names,
                             // so the factor is written without its point: 0.25 becomes t25000.
                             // Two factors that round to the same number would clash.
                             std::ostringstream name;
                             name << "t" << std::lrint(info.param * 100000.0);
                             return name.str();
                         });

TEST(BlendPalette, HalfFactorRoundsHalvesTowardA) {
    Palette a{}, b{}, d{};
    // The distances are 1, -1 and 3, and half of each lies midway between two steps. Going toward
    // A gives 1, 0 and 2.
    a[0] = 1, b[0] = 0;
    a[1] = 0, b[1] = 1;
    a[2] = 3, b[2] = 0;
    raster::BlendPalette(a.data(), b.data(), d.data(), 0.5f);
    EXPECT_EQ(d[0], 1);
    EXPECT_EQ(d[1], 0);
    EXPECT_EQ(d[2], 2);
}

TEST(BlendPalette, EndFactorsReproduceTheInputsInEveryByte) {
    std::mt19937 rng(1);
    Palette a, b, d;
    for (auto& v : a)
        v = static_cast<std::uint8_t>(rng());
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    // By the plain formula a factor of 1 becomes 65535 / 65536. Even over a distance of 255 that
    // falls short by less than half a step, so rounding still reaches A exactly.
    raster::BlendPalette(a.data(), b.data(), d.data(), 1.0f);
    EXPECT_EQ(d, a);
    raster::BlendPalette(a.data(), b.data(), d.data(), 0.0f);
    EXPECT_EQ(d, b);
}

int PlainBlend128(int a, int b, int f) {
    // floor rounds toward minus infinity, whichever side A is on. A = 0 and B = 1 with f = 64 give
    // 1 + floor(-0.5) = 0. For f from 0 to 128 the result stays between A and B, so the clamp
    // below changes nothing there.
    const int r = b + static_cast<int>(std::floor((a - b) * f / 128.0));
    return r < 0 ? 0 : r > 255 ? 255 : r;
}

TEST(BlendPalette128, WholeByteDomainMatchesThePlainFormula) {
    Palette a, b, d;
    for (int f : {0, 1, 37, 64, 100, 127, 128}) {
        for (int chunk = 0; chunk < 64; ++chunk) {
            DomainChunk(chunk, a, b);
            // The bits set by 0x7700 lie above the low byte. The expectation uses f alone, so the
            // routine must ignore them, while 128 itself still has to fit: 0x7780 has the low byte
            // 0x80.
            raster::BlendPalette128(a.data(), b.data(), d.data(), f | 0x7700);
            for (int i = 0; i < 1024; ++i) {
                ASSERT_EQ(d[i], PlainBlend128(a[i], b[i], f))
                    << "A " << int(a[i]) << ", B " << int(b[i]) << ", f " << f;
            }
        }
    }
}

TEST(BlendPalette128, HalfFactorRoundsTowardMinusInfinity) {
    Palette a{}, b{}, d{};
    a[0] = 0, b[0] = 1;
    a[1] = 1, b[1] = 0;
    // Both results are 0: the first equals A and the second equals B. This sets the routine apart
    // from BlendPalette, which would give 1 for the second.
    raster::BlendPalette128(a.data(), b.data(), d.data(), 64);
    EXPECT_EQ(d[0], 0);
    EXPECT_EQ(d[1], 0);
}

TEST(BlendColor128, BlendsTheFourBytesOfOneEntry) {
    std::uint8_t result[4];
    raster::BlendColor128(0x11223344u, 0xF0E0D0C0u, result, 0);
    EXPECT_EQ(result[0], 0xC0);  // B unchanged, first byte from the low 8 bits
    EXPECT_EQ(result[1], 0xD0);
    EXPECT_EQ(result[2], 0xE0);
    EXPECT_EQ(result[3], 0xF0);

    // Agrees with the palette form on every byte lane.
    std::mt19937 rng(2);
    Palette a, b, d;
    for (auto& v : a)
        v = static_cast<std::uint8_t>(rng());
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    for (int f : {0, 50, 64, 128}) {
        raster::BlendPalette128(a.data(), b.data(), d.data(), f);
        for (int e = 0; e < 256; ++e) {
            std::uint32_t ea = 0, eb = 0;
            // Going from byte 3 down to byte 0 leaves the entry's first byte in the low 8 bits,
            // the same order in which the result bytes are checked above.
            for (int i = 3; i >= 0; --i) {
                ea = ea << 8 | a[4 * e + i];
                eb = eb << 8 | b[4 * e + i];
            }
            raster::BlendColor128(ea, eb, result, f);
            ASSERT_EQ(std::memcmp(result, d.data() + 4 * e, 4), 0) << "entry " << e;
        }
    }
}

TEST(Blends, DestinationMayBeEitherInput) {
    std::mt19937 rng(4);
    Palette a, b;
    for (auto& v : a)
        v = static_cast<std::uint8_t>(rng());
    for (auto& v : b)
        v = static_cast<std::uint8_t>(rng());
    Palette separate, into_a = a, into_b = b;
    raster::BlendPalette(a.data(), b.data(), separate.data(), 0.3f);
    // The destination is a copy of one input while the other input stays untouched. A routine that
    // read a byte again after writing it would differ from the result with a separate destination.
    raster::BlendPalette(into_a.data(), b.data(), into_a.data(), 0.3f);
    raster::BlendPalette(a.data(), into_b.data(), into_b.data(), 0.3f);
    EXPECT_EQ(into_a, separate);
    EXPECT_EQ(into_b, separate);

    // The copies now hold blended bytes, so they must be set back to the inputs before the second
    // routine is tried.
    into_a = a, into_b = b;
    raster::BlendPalette128(a.data(), b.data(), separate.data(), 90);
    raster::BlendPalette128(into_a.data(), b.data(), into_a.data(), 90);
    raster::BlendPalette128(a.data(), into_b.data(), into_b.data(), 90);
    EXPECT_EQ(into_a, separate);
    EXPECT_EQ(into_b, separate);
}

TEST(RotatePalette, MovesWholeEntriesByOnePlace) {
    Palette p;
    // The term i / 256 tells apart entries that lie 64 places from each other, for which i * 5 is
    // the same modulo 256.
    for (int i = 0; i < 1024; ++i)
        p[i] = static_cast<std::uint8_t>(i * 5 + i / 256);
    const Palette original = p;
    raster::RotatePaletteDown(p.data());
    for (int e = 0; e < 256; ++e) {
        // After a step down, entry e holds what was in entry e + 1, and entry 255 holds the old
        // entry 0.
        const int from = (e + 1) % 256;
        ASSERT_EQ(std::memcmp(p.data() + 4 * e, original.data() + 4 * from, 4), 0) << e;
    }
    raster::RotatePaletteUp(p.data());
    EXPECT_EQ(p, original);
    raster::RotatePaletteUp(p.data());
    for (int e = 0; e < 256; ++e) {
        // Adding 255 is a step back by one without a negative remainder: entry 0 takes its bytes
        // from entry 255.
        const int from = (e + 255) % 256;
        ASSERT_EQ(std::memcmp(p.data() + 4 * e, original.data() + 4 * from, 4), 0) << e;
    }
    // One step up has already been made, so 255 more complete a full turn of 256 and bring the
    // original back.
    for (int i = 0; i < 255; ++i)
        raster::RotatePaletteUp(p.data());
    EXPECT_EQ(p, original);
    for (int i = 0; i < 256; ++i)
        raster::RotatePaletteDown(p.data());
    EXPECT_EQ(p, original);
}

TEST(BlendImage, BlendsEveryByteOfTheRowsIncludingPadding) {
    // 6 pixels in rows of 8 bytes; 3 rows blended, the fourth left alone.
    std::mt19937 rng(6);
    Canvas a(6, 4, 0, 8), b(6, 4, 0, 8), d(6, 4, 0x33, 8);
    for (std::size_t i = 0; i < a.BlockSize(); ++i) {
        a.Block()[i] = static_cast<std::uint8_t>(rng());
        b.Block()[i] = static_cast<std::uint8_t>(rng());
    }
    Canvas want(d);
    // The rows lie one after another in the block, so the first 3 rows are its first 24 bytes,
    // padding included. Row 3 keeps 0x33 in the expected picture.
    for (std::size_t i = 0; i < 3 * 8; ++i) {
        want.Block()[i] = static_cast<std::uint8_t>(PlainBlend(a.Block()[i], b.Block()[i], 0.4f));
    }
    raster::BlendImage(a.Rows(), b.Rows(), d.Rows(), 0.4f, 3);
    EXPECT_TRUE(SameBytes(d, want));

    // In place into A.
    Canvas in_place(a);
    raster::BlendImage(in_place.Rows(), b.Rows(), in_place.Rows(), 0.4f, 3);
    for (std::size_t i = 0; i < 3 * 8; ++i)
        ASSERT_EQ(in_place.Block()[i], want.Block()[i]);
}

// --- Histograms and sums ---------------------------------------------------

Canvas Sample() {
    Canvas c(8, 6, 0, 10);
    for (int y = 0; y < 6; ++y) {
        // x runs over the full stride of 10, so the padding gets values too. Some values occur at
        // several places, for example 3 at (1, 0) and (0, 3), which makes the histogram count
        // beyond one.
        for (int x = 0; x < 10; ++x)
            c.Block()[y * 10 + x] = static_cast<std::uint8_t>(x * 3 + y);
    }
    return c;
}

TEST(Histograms, CountTheAreaAndAccumulate) {
    Canvas c = Sample();
    std::array<std::uint32_t, 256> hist{}, want{};
    for (int y = 0; y < 4; ++y) {
        for (int x = 0; x < 5; ++x)
            want[c.At(x, y)] += 2;
    }
    // The second call must add to the first, which is why each pixel counts 2 in the expected
    // table. The arguments are 4 rows and 5 columns.
    raster::HistImage(c.Rows(), hist.data(), 4, 5);
    raster::HistImage(c.Rows(), hist.data(), 4, 5);
    EXPECT_EQ(hist, want);

    hist.fill(0), want.fill(0);
    for (int x = 0; x < 7; ++x)
        ++want[c.At(x, 0)];
    raster::HistRow(c.Rows(), hist.data(), 0, 7);
    EXPECT_EQ(hist, want);

    hist.fill(0), want.fill(0);
    for (int y = 0; y < 5; ++y)
        ++want[c.At(2, y)];
    // The row count 5 comes before the column number 2, whereas HistRow above takes the row number
    // before the width.
    raster::HistColumn(c.Rows(), hist.data(), 5, 2);
    EXPECT_EQ(hist, want);
}

TEST(Sums, RowCountsFromOneColumnFromZero) {
    Canvas c = Sample();
    // SumRow r = 1 is row 0: 0 + 3 + ... + 18 over 7 columns.
    EXPECT_EQ(raster::SumRow(c.Rows(), 1, 7), 63u);
    // Row number 3 means picture row 2, where each of the 7 pixels is 2 larger than in row 0: 63 +
    // 14 = 77.
    EXPECT_EQ(raster::SumRow(c.Rows(), 3, 7), 63u + 7 * 2);

    Canvas tall(4, 400, 0);
    for (int y = 0; y < 400; ++y)
        tall.At(2, y) = 255;
    // 400 * 255 = 102000 does not fit in 16 bits, so a narrower sum would wrap.
    EXPECT_EQ(raster::SumColumn(tall.Rows(), 400, 2), 102000u);
    EXPECT_EQ(raster::SumColumn(tall.Rows(), 400, 1), 0u);
}

// --- Extremes --------------------------------------------------------------

TEST(MaxMinCounts, ComparesAsUnsigned) {
    // Both outputs start at 1, which is neither the maximum nor the minimum below, so they must be
    // replaced and not used as starting values.
    std::uint32_t hi = 1, lo = 1;
    const std::uint32_t three[] = {5, 0, 7};
    raster::MaxMinCounts(three, 3, &hi, &lo);
    EXPECT_EQ(hi, 7u);
    EXPECT_EQ(lo, 0u);
    const std::uint32_t one[] = {42};
    raster::MaxMinCounts(one, 1, &hi, &lo);
    EXPECT_EQ(hi, 42u);
    EXPECT_EQ(lo, 42u);
    // As a signed number 0xFFFFFFFF would be -1 and would come out as the minimum instead of the
    // maximum.
    const std::uint32_t big[] = {3, 0xFFFFFFFFu, 9, 2};
    raster::MaxMinCounts(big, 4, &hi, &lo);
    EXPECT_EQ(hi, 0xFFFFFFFFu);
    EXPECT_EQ(lo, 2u);
}

// Results are compared as bit patterns because float equality treats the two zeros as equal and a
// NaN as different from itself.
std::uint32_t Bits(float f) {
    return std::bit_cast<std::uint32_t>(f);
}

struct FloatsCase {
    const char* name;
    std::vector<std::uint32_t> values;  // bit patterns
    std::uint32_t max, min;
};

TEST(MaxMinFloats, RanksPatternsInSignMagnitudeOrder) {
    const std::uint32_t plus_zero = 0x00000000, minus_zero = 0x80000000;
    const std::uint32_t plus_inf = Bits(std::numeric_limits<float>::infinity());
    const std::uint32_t minus_inf = Bits(-std::numeric_limits<float>::infinity());
    // The order runs from negative NaNs through minus infinity, -0 and +0 to plus infinity and
    // positive NaNs. These two patterns therefore lie outside the infinities, one at each end.
    const std::uint32_t plus_nan = 0x7FC00001, minus_nan = 0xFFC00002;
    const FloatsCase cases[] = {
        {"Figure", {Bits(-1.0f), Bits(-2.0f), Bits(3.0f)}, Bits(3.0f), Bits(-2.0f)},
        {"Zeros", {plus_zero, minus_zero}, plus_zero, minus_zero},
        {"ZerosReversed", {minus_zero, plus_zero}, plus_zero, minus_zero},
        {"Single", {Bits(1.5f)}, Bits(1.5f), Bits(1.5f)},
        {"NaNsBeyondInfinities",
         {plus_inf, minus_nan, Bits(1.0f), plus_nan, minus_inf},
         plus_nan,
         minus_nan},
        {"Denormals", {0x00000001, 0x80000001, plus_zero}, 0x00000001, 0x80000001},
    };
    for (const FloatsCase& c : cases) {
        std::vector<float> values(c.values.size());
        // Copying the bytes keeps the patterns exactly, including the NaN payloads. Assigning the
        // integers would convert their values instead.
        std::memcpy(values.data(), c.values.data(), 4 * values.size());
        float hi, lo;
        raster::MaxMinFloats(values.data(), static_cast<std::int32_t>(values.size()), &hi, &lo);
        EXPECT_EQ(Bits(hi), c.max) << c.name;
        EXPECT_EQ(Bits(lo), c.min) << c.name;
    }
}

TEST(MaxMinFloats, AgreesWithNumericOrderOnRandomNumbers) {
    std::mt19937 rng(8);
    std::uniform_real_distribution<float> dist(-1e6f, 1e6f);
    std::vector<float> values(257);
    for (auto& v : values)
        v = dist(rng);
    float hi, lo;
    raster::MaxMinFloats(values.data(), 257, &hi, &lo);
    // Exact equality is right here, because the result must be one of the elements and not a
    // computed value.
    EXPECT_EQ(hi, *std::max_element(values.begin(), values.end()));
    EXPECT_EQ(lo, *std::min_element(values.begin(), values.end()));
}

}  // namespace
