// Block fills, copies and masks; glyph and tile blits.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <numeric>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "raster/blocks.h"
#include "raster/sprites.h"
#include "tests/raster_canvas.h"

namespace {

using raster_test::Canvas;
using raster_test::SameBytes;

// A picture whose bytes count 1, 2, 3, ... through the whole block, padding
// included.
Canvas Numbered(int w, int h, int stride = 0) {
    Canvas c(w, h, 0, stride);
    // Byte i becomes (7 * i + 1) mod 256: 1, 8, 15 and so on. 7 shares no factor with 256, so no
    // value repeats within 256 consecutive bytes, and a byte taken from a nearby wrong offset
    // shows up in the comparison.
    for (std::size_t i = 0; i < c.BlockSize(); ++i)
        c.Block()[i] = std::uint8_t(i * 7 + 1);
    return c;
}

// --- Area routines -----------------------------------------------------------

TEST(CopyKeyed, CopiesAllButTheKeyWithinTheArea) {
    // Source and destination of different strides; the area is 5 x 3 at the
    // origin, the rest of both pictures stays.
    Canvas source(6, 4, 0, 12);
    source.At(0, 0) = 1;
    source.At(4, 2) = 2;
    source.At(5, 2) = 3;  // outside w
    source.At(1, 3) = 4;  // outside h
    source.At(2, 1) = 0x40;
    // The background 9 differs from the key 0 and from the pixels set in the source. A source zero
    // that is wrongly copied therefore replaces a 9 and is reported.
    Canvas destination(8, 4, 9);
    Canvas want(destination);
    want.At(0, 0) = 1;
    want.At(4, 2) = 2;
    want.At(2, 1) = 0x40;
    // The height 3 comes before the width 5. The key must count by its low byte: 0x100 taken whole
    // would match no pixel, and the zeros of the source would overwrite the 9s.
    raster::CopyKeyed(source.Rows(), destination.Rows(), 3, 5, 0x100);  // key byte 0
    EXPECT_TRUE(SameBytes(destination, want));
}

TEST(CopyKeyed, SamePictureChangesNothing) {
    Canvas picture = Numbered(8, 4);
    Canvas want(picture);
    // 15 is the value of byte 2 (2 * 7 + 1), so the key does occur in the picture. A skipped byte
    // stays and a copied byte lands on itself, which leaves the picture as it was in both cases.
    raster::CopyKeyed(picture.Rows(), picture.Rows(), 4, 8, 15);
    EXPECT_TRUE(SameBytes(picture, want));
}

// A 4 wide, 3 high mask with every pixel distinguishable by position.
const std::vector<std::uint8_t> kMask{
    1, 1, 0, 0,  // mask row 0
    0, 1, 0, 1,  // mask row 1
    1, 0, 0, 1,  // mask row 2
};
// kMaskW is also the distance between mask rows: pixel (j, k) is kMask[k * kMaskW + j]. Both sizes
// must change together with the table.
constexpr int kMaskW = 4, kMaskH = 3;

// hx and hy name the mask pixel that must land on the point given to the fill, counted from column
// 0 and row 0 of the mask.
struct HotSpot {
    std::string name;
    int hx, hy;
    // GoogleTest finds this function by argument-dependent lookup and prints the case name in its
    // messages. Without it the parameter would appear as a dump of raw bytes.
    friend void PrintTo(const HotSpot& c, std::ostream* os) { *os << c.name; }
};

class MaskFills : public ::testing::TestWithParam<HotSpot> {};

// Builds the expected picture from a copy of the untouched canvas, so pixels under a zero in the
// mask keep their old value. At() checks no bounds, so the placed mask has to fit inside the
// canvas.
Canvas MaskedWant(const Canvas& before, int x, int y, int hx, int hy, std::uint8_t colour) {
    Canvas want(before);
    for (int k = 0; k < kMaskH; ++k) {
        for (int j = 0; j < kMaskW; ++j) {
            // Subtracting the hot spot finds the place of mask pixel (0, 0). For the point (6, 5)
            // and hot spot (3, 2) it lands on (3, 3), and the last mask pixel (3, 2) lands on (6,
            // 5) itself.
            if (kMask[k * kMaskW + j] != 0) want.At(x - hx + j, y - hy + k) = colour;
        }
    }
    return want;
}

TEST_P(MaskFills, HotSpotLandsOnThePoint) {
    const HotSpot& c = GetParam();
    Canvas canvas(12, 10, 5);
    // The expected picture has to be made before the fill, because it starts from the canvas as it
    // is now.
    const Canvas want = MaskedWant(canvas, 6, 5, c.hx, c.hy, 0x77);
    // The mask's height goes before its width, while the hot spot goes column first. The colour
    // 0x177 must be cut to its low byte, 0x77, which is what the expected picture holds.
    raster::MaskFill(canvas.Rows(), 6, 5, kMask.data(), kMaskH, kMaskW, c.hx, c.hy, 0x177);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST_P(MaskFills, RowsFormReadsThePackedMaskFromEntryZero) {
    const HotSpot& c = GetParam();
    // The mask's table has a stride of 9 that must not be used.
    std::vector<std::uint8_t> storage(kMaskH * 9, 0xEE);
    // The 12 mask bytes go in without gaps, so they run past the first 9-byte row into the second.
    // The filler 0xEE is not zero and would count as a set pixel if it were read as part of the
    // mask.
    std::copy(kMask.begin(), kMask.end(), storage.begin());
    // These pointers lie 9 bytes apart. Reading mask row 1 through its own pointer would give 0,
    // 0, 1, 0xEE instead of 0, 1, 0, 1, so the fill has to walk on from entry 0 to match the
    // expected picture.
    std::vector<std::uint8_t*> mask_rows;
    for (int k = 0; k < kMaskH; ++k)
        mask_rows.push_back(storage.data() + 9 * k);
    Canvas canvas(12, 10, 5);
    const Canvas want = MaskedWant(canvas, 6, 5, c.hx, c.hy, 0x77);
    raster::MaskFillRows(canvas.Rows(), 6, 5, mask_rows.data(), kMaskH, kMaskW, c.hx, c.hy, 0x77);
    EXPECT_TRUE(SameBytes(canvas, want));
}

INSTANTIATE_TEST_SUITE_P(Raster, MaskFills,
                         ::testing::Values(HotSpot{"FirstPixel", 0, 0},
                                           HotSpot{"LastPixel", kMaskW - 1, kMaskH - 1},
                                           HotSpot{"Inner", 2, 1}),
                         [](const auto& info) { return info.param.name; });

// One area and its expected drawing. There are h strings of w characters, and a '#' marks a pixel
// that must be painted.
struct FrameCase {
    std::string name;
    int h, w;
    std::vector<std::string> rows;  // from row 0 up, over a 7-wide picture
    friend void PrintTo(const FrameCase& c, std::ostream* os) { *os << c.name; }
};

class Frames : public ::testing::TestWithParam<FrameCase> {};

TEST_P(Frames, PaintTheOutermostRingOfTheArea) {
    const FrameCase& c = GetParam();
    Canvas canvas(7, 6, 0);
    Canvas want(canvas);
    // String y describes picture row y, and entry 0 is the bottom row. Pixels beyond the strings
    // stay 0 in the expected picture, so paint to the right of the area or above it is an error
    // too.
    for (std::size_t y = 0; y < c.rows.size(); ++y) {
        for (std::size_t x = 0; x < c.rows[y].size(); ++x) {
            if (c.rows[y][x] == '#') want.At(int(x), int(y)) = 0x21;
        }
    }
    // Height comes before width here as well, and 0x321 must be written as its low byte 0x21.
    raster::DrawFrame(canvas.Rows(), c.h, c.w, 0x321);
    EXPECT_TRUE(SameBytes(canvas, want));
}

// The one-column areas make the left and right edges the same pixels. The two larger ones have an
// interior, which must stay unpainted.
INSTANTIATE_TEST_SUITE_P(
    Raster, Frames,
    ::testing::Values(FrameCase{"OneColumn", 4, 1, {"#", "#", "#", "#"}},
                      FrameCase{"ThreeRows", 3, 5, {"#####", "#...#", "#####"}},
                      FrameCase{
                          "FiveBySix", 5, 6, {"######", "#....#", "#....#", "#....#", "######"}},
                      FrameCase{"ThreeRowsOneColumn", 3, 1, {"#", "#", "#"}}),
    [](const auto& info) { return info.param.name; });

// --- Whole-block routines ----------------------------------------------------

// Pictures whose stride exceeds their width; block sizes 8k + 3 (5 x 7 = 35)
// and a multiple of 8 (8 x 5 = 40), both over 5 rows.
struct BlockShape {
    std::string name;
    int w, stride, h;
    friend void PrintTo(const BlockShape& c, std::ostream* os) { *os << c.name; }
};

class WholeBlocks : public ::testing::TestWithParam<BlockShape> {};

// The call passes the row table and the row count but no width, and the fill covers padding as
// well as pixels. The canvas starts with numbered bytes so that an untouched tail can be told from
// a filled one.
TEST_P(WholeBlocks, FillBlockLeavesTheTailAfterTheLastUnit) {
    const BlockShape& s = GetParam();
    Canvas canvas = Numbered(s.w, s.h, s.stride);
    Canvas want(canvas);
    const std::size_t n = canvas.BlockSize();
    // Integer division rounds down to whole units of 8 bytes. A block of 35 bytes is filled up to
    // byte 31 and keeps its last 3, while a block of 40 is filled completely.
    for (std::size_t i = 0; i < n / 8 * 8; ++i)
        want.Block()[i] = 0x34;
    raster::FillBlock(canvas.Rows(), s.h, 0x1234);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST_P(WholeBlocks, FillBlock32FillsWholeWordsFromItsStart) {
    const BlockShape& s = GetParam();
    Canvas canvas = Numbered(s.w, s.h + 1, s.stride);  // room for a start past entry 0
    Canvas want(canvas);
    // The length comes from s.h and not from BlockSize(), because the canvas has one row more than
    // the fill is told about.
    const std::size_t n = static_cast<std::size_t>(s.stride * s.h);
    // The fill starts 3 bytes into the block and covers whole 4-byte words. For 35 bytes that is
    // 32, so bytes 3 to 34 change, and the bytes before and after them keep their numbers.
    for (std::size_t i = 0; i < n / 4 * 4; ++i)
        want.Block()[3 + i] = 0xAB;
    raster::FillBlock32(canvas.Rows(), canvas.Block() + 3, s.h, 0x2AB);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST_P(WholeBlocks, CopyBlockCopiesEveryByteIncludingPadding) {
    const BlockShape& s = GetParam();
    Canvas source = Numbered(s.w, s.h, s.stride);
    // The destination starts as zeros, and none of the numbered blocks here is long enough to
    // contain a zero (the first would be byte 73). Any byte left uncopied therefore differs,
    // padding included.
    Canvas destination(s.w, s.h, 0, s.stride);
    raster::CopyBlock(source.Rows(), destination.Rows(), s.h);
    EXPECT_TRUE(SameBytes(destination, source));
}

TEST_P(WholeBlocks, MoveBlockAndMoveBlockBytesCopyThenSetTheSource) {
    const BlockShape& s = GetParam();
    // Both routines must give the same result, so they share one body. The canvases are built anew
    // in each pass because a move overwrites its source.
    for (auto move : {raster::MoveBlock, raster::MoveBlockBytes}) {
        Canvas source = Numbered(s.w, s.h, s.stride);
        Canvas destination(s.w, s.h, 0, s.stride);
        // This copy keeps the source's contents from before the move, which afterwards can be
        // found in the destination alone.
        Canvas want_destination(source);
        Canvas want_source(s.w, s.h, 0x5C, s.stride);
        move(source.Rows(), destination.Rows(), s.h, 0x15C);
        EXPECT_TRUE(SameBytes(destination, want_destination));
        EXPECT_TRUE(SameBytes(source, want_source));
    }
}

// Maps i to 255 - i. No byte maps to itself, since 255 is odd, so an untranslated byte is noticed.
// Applying the table twice gives the first value back.
std::array<std::uint8_t, 256> Reversed() {
    std::array<std::uint8_t, 256> table{};
    for (int i = 0; i < 256; ++i)
        table[i] = static_cast<std::uint8_t>(255 - i);
    return table;
}

TEST_P(WholeBlocks, RemapBlockTranslatesEveryByteAndRemapBlock4WholeWords) {
    const BlockShape& s = GetParam();
    const auto table = Reversed();
    const Canvas source = Numbered(s.w, s.h, s.stride);
    for (bool words : {false, true}) {
        Canvas destination(s.w, s.h, 0x99, s.stride);
        Canvas want(destination);
        const std::size_t n = source.BlockSize();
        // The word form handles whole groups of 4 bytes: of 35 bytes it translates 32, and the
        // last 3 must still hold 0x99. The byte form translates all 35.
        const std::size_t covered = words ? n / 4 * 4 : n;
        // The source is const and Block() is not a const method, so the bytes are read from the
        // whole buffer. The 64 skips the leading guard and must stay equal to Canvas::kGuard.
        for (std::size_t i = 0; i < covered; ++i)
            want.Block()[i] = 255 - source.Bytes()[64 + i];
        (words ? raster::RemapBlock4 : raster::RemapBlock)(source.Rows(), destination.Rows(),
                                                           table.data(), s.h);
        EXPECT_TRUE(SameBytes(destination, want)) << (words ? "RemapBlock4" : "RemapBlock");
    }
}

TEST_P(WholeBlocks, RemapBlockInPlace) {
    const BlockShape& s = GetParam();
    const auto table = Reversed();
    Canvas picture = Numbered(s.w, s.h, s.stride);
    Canvas want(picture);
    for (std::size_t i = 0; i < want.BlockSize(); ++i)
        want.Block()[i] = 255 - want.Block()[i];
    // Source and destination are the same rows. Each byte has to be translated exactly once,
    // because a second pass through this table would bring the old value back.
    raster::RemapBlock(picture.Rows(), picture.Rows(), table.data(), s.h);
    EXPECT_TRUE(SameBytes(picture, want));
}

TEST_P(WholeBlocks, CopyBlockKeyedSkipsTheKeyFromEntryZero) {
    const BlockShape& s = GetParam();
    Canvas source = Numbered(s.w, s.h, s.stride);
    for (std::size_t i = 0; i < source.BlockSize(); i += 3)
        source.Block()[i] = 0x42;
    Canvas destination(s.w, s.h, 0x99, s.stride);
    Canvas want(destination);
    for (std::size_t i = 0; i < source.BlockSize(); ++i) {
        if (source.Block()[i] != 0x42) want.Block()[i] = source.Block()[i];
    }
    // The key 0x342 must be compared by its low byte, 0x42, which stands at bytes 0, 3, 6 and so
    // on. The expected picture takes no account of 12345, so that argument must have no effect.
    raster::CopyBlockKeyed(source.Rows(), destination.Rows(), 12345, s.h, 0x342);
    EXPECT_TRUE(SameBytes(destination, want));
}

// In units of 8 bytes the shapes leave tails of 3, 0 and 2 bytes, and in units of 4 the same. The
// third has no padding and just two rows.
INSTANTIATE_TEST_SUITE_P(Raster, WholeBlocks,
                         ::testing::Values(BlockShape{"Bytes35_Stride7", 5, 7, 5},
                                           BlockShape{"Bytes40_Stride8", 6, 8, 5},
                                           BlockShape{"Bytes34_Stride17", 17, 17, 2}),
                         [](const auto& info) { return info.param.name; });

// --- Glyphs ----------------------------------------------------------------

using GlyphBlit = void (*)(raster::RowTable, const std::uint8_t*, std::int32_t, std::int32_t,
                           std::int32_t, std::int32_t, std::int32_t);

// A routine with the facts the expectations are computed from. size is both the width and the
// height in pixels, so a glyph takes size * size / 8 bytes: 128 or 32.
struct GlyphForm {
    std::string name;
    GlyphBlit blit;
    int size;
    bool mirror, flip;
    friend void PrintTo(const GlyphForm& c, std::ostream* os) { *os << c.name; }
};

// The placement rule written out: bit b of glyph row r lands on column
// x + 2 + hx - b (x - hx + b mirrored) of row y - hy + r (y + 2 + hy - r
// flipped).
Canvas GlyphWant(const Canvas& before, const GlyphForm& form,
                 const std::vector<std::uint8_t>& glyph, int x, int y, int hx, int hy,
                 std::uint8_t colour) {
    Canvas want(before);
    const int row_bytes = form.size / 8;
    for (int r = 0; r < form.size; ++r) {
        std::uint32_t n = 0;
        // The first byte of a row ends up in the highest bits. The 16-bit row 00 01 gives n = 1,
        // which is bit 0, and the 32-bit row 80 00 00 00 gives bit 31.
        for (int j = 0; j < row_bytes; ++j)
            n = n << 8 | glyph[r * row_bytes + j];
        for (int b = 0; b < form.size; ++b) {
            if (!((n >> b) & 1)) continue;
            // For a 16-pixel glyph with x = 40 and hx = 3, bit 0 lands on column 45 and bit 15 on
            // column 30. Mirrored, bit 0 lands on column 37 and bit 15 on column 52.
            const int col = form.mirror ? x - hx + b : x + 2 + hx - b;
            const int row = form.flip ? y + 2 + hy - r : y - hy + r;
            want.At(col, row) = colour;
        }
    }
    return want;
}

class Glyphs : public ::testing::TestWithParam<GlyphForm> {};

TEST_P(Glyphs, SingleBitFigure) {
    const GlyphForm& form = GetParam();
    // Glyph32 row 0 = 80 00 00 00 (bit 31); Glyph16 row 0 = 00 01 (bit 0).
    std::vector<std::uint8_t> glyph(form.size * form.size / 8, 0);
    if (form.size == 32) {
        glyph[0] = 0x80;
    } else {
        glyph[1] = 0x01;
    }
    const int x = 40, y = 40;
    int px, py;
    if (form.size == 32) {
        // Bit 31 with a hot spot of 0 lands on x + 31 mirrored, and otherwise on x + 2 - 31 = x -
        // 29.
        px = form.mirror ? x + 31 : x - 29;
    } else {
        px = form.mirror ? x : x + 2;
    }
    // The figure lies in glyph row 0, which goes to row y, or to y + 2 when flipped.
    py = form.flip ? y + 2 : y;
    Canvas canvas(80, 80, 0);
    Canvas want(canvas);
    want.At(px, py) = 255;
    form.blit(canvas.Rows(), glyph.data(), x, y, 0, 0, 0x1FF);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST_P(Glyphs, FullGlyphFillsItsRectangleAndEmptyGlyphNothing) {
    const GlyphForm& form = GetParam();
    const int s = form.size, x = 40, y = 40, hx = 3, hy = 5;
    // Unmirrored, the leftmost column belongs to the highest bit: x + 2 + hx - (s - 1), which is x
    // - (s - 3) + hx. For s = 16 that is 30, and the rectangle covers columns 30 to 45. The
    // flipped bottom row follows in the same way.
    const int left = form.mirror ? x - hx : x - (s - 3) + hx;
    const int bottom = form.flip ? y - (s - 3) + hy : y - hy;
    Canvas canvas(80, 80, 0);
    Canvas want(canvas);
    for (int r = bottom; r < bottom + s; ++r) {
        for (int c = left; c < left + s; ++c)
            want.At(c, r) = 6;
    }
    const std::vector<std::uint8_t> full(s * s / 8, 0xFF), empty(s * s / 8, 0);
    form.blit(canvas.Rows(), empty.data(), x, y, hx, hy, 6);
    form.blit(canvas.Rows(), full.data(), x, y, hx, hy, 6);
    EXPECT_TRUE(SameBytes(canvas, want));
}

TEST_P(Glyphs, MatchThePlacementRuleOnRandomGlyphs) {
    const GlyphForm& form = GetParam();
    // The fixed seed repeats the same glyphs on each run, so a failure can be reproduced.
    std::mt19937 rng(5);
    std::uniform_int_distribution<int> byte(0, 255), offset(-6, 6);
    for (int i = 0; i < 30; ++i) {
        std::vector<std::uint8_t> glyph(form.size * form.size / 8);
        for (auto& g : glyph)
            g = static_cast<std::uint8_t>(byte(rng));
        const int hx = offset(rng), hy = offset(rng);
        // 90 pixels leave room for the extremes. With offsets from -6 to 6 and 32-pixel glyphs
        // placed at 45, columns and rows stay between 10 and 82.
        Canvas canvas(90, 90, 0x10);
        const Canvas want = GlyphWant(canvas, form, glyph, 45, 45, hx, hy, 0xE1);
        form.blit(canvas.Rows(), glyph.data(), 45, 45, hx, hy, 0xE1);
        ASSERT_TRUE(SameBytes(canvas, want)) << "hot spot " << hx << ", " << hy;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Raster, Glyphs,
    ::testing::Values(GlyphForm{"Glyph32", raster::PutGlyph32, 32, false, false},
                      GlyphForm{"Glyph32Mirror", raster::PutGlyph32Mirror, 32, true, false},
                      GlyphForm{"Glyph32Flip", raster::PutGlyph32Flip, 32, false, true},
                      GlyphForm{"Glyph32MirrorFlip", raster::PutGlyph32MirrorFlip, 32, true, true},
                      GlyphForm{"Glyph16", raster::PutGlyph16, 16, false, false},
                      GlyphForm{"Glyph16Mirror", raster::PutGlyph16Mirror, 16, true, false},
                      GlyphForm{"Glyph16Flip", raster::PutGlyph16Flip, 16, false, true},
                      GlyphForm{"Glyph16MirrorFlip", raster::PutGlyph16MirrorFlip, 16, true, true}),
    [](const auto& info) { return info.param.name; });

// --- Tiles -----------------------------------------------------------------

struct TileSize {
    std::string name;
    int n;
    // put takes a writable tile set because it stores the covered background in the tile's record.
    // restore reads it from there, so its set is const.
    void (*put)(raster::RowTable, std::uint8_t*, std::int32_t, std::int32_t, std::int32_t);
    void (*restore)(raster::RowTable, const std::uint8_t*, std::int32_t, std::int32_t,
                    std::int32_t);
    friend void PrintTo(const TileSize& c, std::ostream* os) { *os << c.name; }
};

class Tiles : public ::testing::TestWithParam<TileSize> {};

// A tile set of three records; record 1 is the one used.
std::vector<std::uint8_t> TileSet(int n, std::mt19937& rng) {
    // A record is n * n pixels followed by n * n bytes of saved background. For n = 8 record 1
    // starts at byte 128 and its save area at byte 192.
    std::vector<std::uint8_t> set(3 * 2 * n * n, 0xDD);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uint8_t* pixels = set.data() + 2 * n * n;
    for (int i = 0; i < n * n; ++i) {
        const int v = byte(rng);
        pixels[i] = static_cast<std::uint8_t>(v < 80 ? 0 : v);  // about a third transparent
    }
    // A fixed 255 makes sure that at least one pixel is opaque and that the highest byte value is
    // drawn.
    pixels[1] = 255;
    return set;
}

TEST_P(Tiles, PutDrawsNonZeroBytesAndSavesTheBackground) {
    const TileSize& s = GetParam();
    std::mt19937 rng(9);
    auto set = TileSet(s.n, rng);
    const std::vector<std::uint8_t> others_before = set;
    Canvas canvas = Numbered(40, 40);
    Canvas want(canvas);
    const int x = 7, y = 30;
    const std::uint8_t* pixels = set.data() + 2 * s.n * s.n;
    std::vector<std::uint8_t> want_save(s.n * s.n);
    for (int k = 0; k < s.n; ++k) {
        for (int c = 0; c < s.n; ++c) {
            // Tile row k lands on picture row y - k, so the tile hangs down from y. The background
            // is saved for all pixels, including those under transparent ones, which the drawing
            // leaves alone.
            want_save[k * s.n + c] = canvas.At(x + c, y - k);
            if (pixels[k * s.n + c] != 0) want.At(x + c, y - k) = pixels[k * s.n + c];
        }
    }
    s.put(canvas.Rows(), set.data(), x, y, 1);
    EXPECT_TRUE(SameBytes(canvas, want));
    const std::uint8_t* save = pixels + s.n * s.n;
    EXPECT_EQ(std::vector<std::uint8_t>(save, save + s.n * s.n), want_save);
    // Nothing else of the set changes: records 0 and 2 and record 1's pixels.
    const auto area = 2 * s.n * s.n;
    // The first comparison covers record 0 and the pixels of record 1, the second one record 2.
    // The save area between them is left out because put has to change it.
    EXPECT_TRUE(std::equal(set.begin(), set.begin() + area + s.n * s.n, others_before.begin()));
    EXPECT_TRUE(std::equal(set.begin() + 2 * area, set.end(), others_before.begin() + 2 * area));
}

TEST_P(Tiles, TransparentTileSavesAndRestoreGivesTheSameBytes) {
    const TileSize& s = GetParam();
    std::vector<std::uint8_t> set(2 * s.n * s.n, 0);
    Canvas canvas = Numbered(40, 40);
    const Canvas before(canvas);
    s.put(canvas.Rows(), set.data(), 3, 20, 0);
    EXPECT_TRUE(SameBytes(canvas, before));
    for (int k = 0; k < s.n; ++k) {
        for (int c = 0; c < s.n; ++c) {
            ASSERT_EQ(set[s.n * s.n + k * s.n + c], canvas.At(3 + c, 20 - k));
        }
    }
    // Makes the pixels opaque and leaves the save area alone. The next put then really changes the
    // canvas, so that restore has something to undo.
    std::fill(set.begin(), set.begin() + s.n * s.n, std::uint8_t{1});  // now opaque
    s.put(canvas.Rows(), set.data(), 3, 20, 0);
    s.restore(canvas.Rows(), set.data(), 3, 20, 0);
    EXPECT_TRUE(SameBytes(canvas, before));
}

TEST_P(Tiles, RestoreAfterTwoPlacementsPutsBackTheSecondBackground) {
    const TileSize& s = GetParam();
    std::vector<std::uint8_t> set(2 * s.n * s.n, 0x80);
    Canvas canvas = Numbered(40, 40);
    s.put(canvas.Rows(), set.data(), 1, 17, 0);
    const Canvas after_first(canvas);
    // Both placements use record 0, so this put replaces the background saved by the first. The
    // two squares do not overlap, and the first tile must still be there after the restore.
    s.put(canvas.Rows(), set.data(), 20, 35, 0);
    s.restore(canvas.Rows(), set.data(), 20, 35, 0);
    EXPECT_TRUE(SameBytes(canvas, after_first));
}

INSTANTIATE_TEST_SUITE_P(
    Raster, Tiles,
    ::testing::Values(TileSize{"Tile8", 8, raster::PutTile8, raster::RestoreTile8},
                      TileSize{"Tile16", 16, raster::PutTile16, raster::RestoreTile16}),
    [](const auto& info) { return info.param.name; });

}  // namespace
