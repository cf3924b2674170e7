/*
 * Blends and rotates 256-entry palettes and cross-fades pictures, one byte at a time. Each blend
 * turns its factor into an integer weight once, then applies one of two byte rules: palettes and
 * single colours share a 4-byte entry step, while pictures apply the float-factor rule straight to
 * their bytes. A rotation saves the entry about to be overwritten, shifts the other 255 and puts
 * the saved one at the far end.
 */
#include "raster/palette.h"

#include <array>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "raster/detail/memory.h"

namespace raster {

namespace {

constexpr int kEntries = 256;
constexpr int kEntryBytes = 4;

// t * 65535 is exact in double (24 + 16 bits); lrint rounds it to nearest,
// ties to even, in the default rounding mode.
std::uint32_t FractionFromFactor(float t) {
    // A tie shows at t = 0.5: 32767.5 becomes the even 32768.
    return static_cast<std::uint32_t>(std::lrint(static_cast<double>(t) * 65535.0));
}

// Rounding acts on |d|, so it is the same in both directions: a = 10, b = 13, f = 32768 gives m =
// 131072 >> 16 = 2 and 11, and the swapped inputs give 12. At f = 65535 the product falls short of
// |d| * 65536 by at most 255, which the added 32768 makes up, so the result is exactly a.
std::uint8_t BlendByte(std::uint8_t a, std::uint8_t b, std::uint32_t f) {
    const int d = int{a} - int{b};
    const std::uint32_t magnitude = static_cast<std::uint32_t>(d < 0 ? -d : d);
    const auto m = static_cast<int>((magnitude * f + 32768) >> 16);
    return static_cast<std::uint8_t>(d < 0 ? b - m : b + m);
}

std::uint8_t Blend128Byte(std::uint8_t a, std::uint8_t b, std::uint8_t f) {
    const int d = int{a} - int{b};
    // With f up to 128 the product stays within 32640 either way and fits 16 bits. A larger f can
    // wrap it or overshoot a, and the clamp below then keeps the result in a byte.
    const auto p = static_cast<std::int16_t>(d * f);
    // The shift rounds down, not toward b: a = 10, b = 13, f = 64 gives p = -192, a step of -2 and
    // 11.
    const int r = int{b} + (p >> 7);
    return static_cast<std::uint8_t>(r < 0 ? 0 : r > 255 ? 255 : r);
}

// Applies rule to one 4-byte entry.
template <class Rule>
void BlendEntry(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination,
                Rule rule) {
    // The four results are collected before any is stored, so destination may be the same entry as
    // a or b.
    std::array<std::uint8_t, kEntryBytes> out;
    for (int i = 0; i < kEntryBytes; ++i)
        out[i] = rule(a[i], b[i]);
    std::memcpy(destination, out.data(), kEntryBytes);
}

template <class Rule>
void BlendPaletteWith(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination,
                      Rule rule) {
    for (int e = kEntries - 1; e >= 0; --e) {
        const int at = e * kEntryBytes;
        BlendEntry(a + at, b + at, destination + at, rule);
    }
}

}  // namespace

void BlendPalette(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination,
                  float t) {
    const std::uint32_t f = FractionFromFactor(t);
    BlendPaletteWith(a, b, destination,
                     [f](std::uint8_t x, std::uint8_t y) { return BlendByte(x, y, f); });
}

void BlendPalette128(const std::uint8_t* a, const std::uint8_t* b, std::uint8_t* destination,
                     std::int32_t f) {
    const std::uint8_t f8 = detail::LowByte(f);
    BlendPaletteWith(a, b, destination,
                     [f8](std::uint8_t x, std::uint8_t y) { return Blend128Byte(x, y, f8); });
}

void BlendColor128(std::uint32_t a, std::uint32_t b, std::uint8_t* result, std::int32_t f) {
    std::array<std::uint8_t, kEntryBytes> ab, bb;
    for (int i = 0; i < kEntryBytes; ++i) {
        // Shifting takes the first byte from the low 8 bits whatever the machine's byte order.
        ab[i] = static_cast<std::uint8_t>(a >> (8 * i));
        bb[i] = static_cast<std::uint8_t>(b >> (8 * i));
    }
    const std::uint8_t f8 = detail::LowByte(f);
    BlendEntry(ab.data(), bb.data(), result,
               [f8](std::uint8_t x, std::uint8_t y) { return Blend128Byte(x, y, f8); });
}

void RotatePaletteDown(std::uint8_t* palette) {
    std::uint8_t first[kEntryBytes];
    std::memcpy(first, palette, kEntryBytes);
    // The two ranges overlap in 254 entries, which memmove allows and memcpy does not.
    std::memmove(palette, palette + kEntryBytes, (kEntries - 1) * kEntryBytes);
    std::memcpy(palette + (kEntries - 1) * kEntryBytes, first, kEntryBytes);
}

void RotatePaletteUp(std::uint8_t* palette) {
    std::uint8_t last[kEntryBytes];
    std::memcpy(last, palette + (kEntries - 1) * kEntryBytes, kEntryBytes);
    // This overwrites entry 255, hence the copy taken beforehand.
    std::memmove(palette + kEntryBytes, palette, (kEntries - 1) * kEntryBytes);
    std::memcpy(palette, last, kEntryBytes);
}

void BlendImage(RowTable a, RowTable b, RowTable destination, float t, std::int32_t rows) {
    const std::uint32_t f = FractionFromFactor(t);
    const std::ptrdiff_t stride = detail::StrideOf(a);
    const std::uint8_t* row_a = a[0];
    const std::uint8_t* row_b = b[0];
    std::uint8_t* row_d = destination[0];
    for (std::int32_t r = 0; r < rows; ++r) {
        // The offset is formed in ptrdiff_t, so the product is not limited to the 32 bits of r.
        const std::ptrdiff_t at = r * stride;
        for (std::ptrdiff_t x = stride - 1; x >= 0; --x) {
            row_d[at + x] = BlendByte(row_a[at + x], row_b[at + x], f);
        }
    }
}

}  // namespace raster
