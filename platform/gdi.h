// Graphics objects by handle: logical palettes and logical fonts.
//
// A handle names a palette or font object held by this layer. Objects are
// created by CreatePalette and CreateFontIndirect and released by
// DeleteObject; whoever created a handle (or was given it) releases it once.
// The layer keeps the set of live objects, so a stale or foreign handle is
// recognised: DeleteObject, GetObject and GetPaletteEntries do nothing with it
// and report 0. LivePaletteCount and LiveFontCount tell how many objects are
// alive, so tests can see that nothing leaks.
//
// One thread, the GUI thread, uses these calls.
#pragma once

#include <cstdint>

namespace platform {

// One palette colour. The order is red, green, blue.
struct PALETTEENTRY {
    std::uint8_t peRed = 0;
    std::uint8_t peGreen = 0;
    std::uint8_t peBlue = 0;
    std::uint8_t peFlags = 0;
};

// A logical palette record with room for the 256 entries an 8-bit picture can
// use. palNumEntries tells how many of them CreatePalette takes (at most 256).
struct LOGPALETTE {
    static constexpr int kMaxEntries = 256;
    std::uint16_t palVersion = 0;
    std::uint16_t palNumEntries = 0;
    PALETTEENTRY palPalEntry[kMaxEntries] = {};
};

inline constexpr int LF_FACESIZE = 32;

// A logical font. Heights are in pixels: a negative height is the character
// height without internal leading (the em size), a positive one the height
// of the character cell. Escapement and orientation are in tenths of a degree,
// counter-clockwise; text drawn in the font runs along the escapement.
struct LOGFONT {
    std::int32_t lfHeight = 0;
    std::int32_t lfWidth = 0;
    std::int32_t lfEscapement = 0;
    std::int32_t lfOrientation = 0;
    std::int32_t lfWeight = 0;
    std::uint8_t lfItalic = 0;
    std::uint8_t lfUnderline = 0;
    std::uint8_t lfStrikeOut = 0;
    std::uint8_t lfCharSet = 0;
    std::uint8_t lfOutPrecision = 0;
    std::uint8_t lfClipPrecision = 0;
    std::uint8_t lfQuality = 0;
    std::uint8_t lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};
};

// The objects behind the handles; use them only through the calls below.
struct GdiObject {
    virtual ~GdiObject() = default;
};
struct PaletteObject final : GdiObject {
    int count = 0;
    PALETTEENTRY entries[LOGPALETTE::kMaxEntries] = {};
};
struct FontObject final : GdiObject {
    LOGFONT record;
};

using HGDIOBJ = GdiObject*;
using HPALETTE = PaletteObject*;
using HFONT = FontObject*;

inline constexpr std::uint8_t OUT_DEFAULT_PRECIS = 0;
inline constexpr std::uint8_t OUT_TT_ONLY_PRECIS = 7;
inline constexpr std::uint8_t DEFAULT_CHARSET = 1;
inline constexpr std::int32_t FW_NORMAL = 400;
inline constexpr std::int32_t FW_BOLD = 700;

// A new palette object holding the first palNumEntries (at most 256) entries
// of the record. Null for a null record.
HPALETTE CreatePalette(const LOGPALETTE* record);

// A new font object holding a copy of the record. Null for a null record.
HFONT CreateFontIndirect(const LOGFONT* record);

// Releases a live object; false (and nothing done) for null or a handle that
// is not alive.
bool DeleteObject(HGDIOBJ object);

// Copies the description of a live object into buffer, at most size bytes,
// and returns the number of bytes copied: a font gives its LOGFONT, a palette
// its number of entries as a 16-bit count. With a null buffer returns the
// size the description needs. 0 for a handle that is not alive.
int GetObject(HGDIOBJ object, int size, void* buffer);

// Copies count entries from start on; returns the number copied (0 for a
// handle that is not alive).
int GetPaletteEntries(HPALETTE palette, int start, int count, PALETTEENTRY* entries);

// The record of a live font, or null.
const LOGFONT* FontRecord(HFONT font);

int LivePaletteCount();
int LiveFontCount();

}  // namespace platform
