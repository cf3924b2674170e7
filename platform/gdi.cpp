/*
 * Keeps palettes and fonts on the heap and looks each handle up in a set of live pointers before
 * following it. The create calls copy the caller's record and enter the new object, the read calls
 * copy data out or lend a pointer, and DeleteObject takes the object out of the set and frees it.
 */
#include "platform/gdi.h"

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace platform {

namespace {

struct LiveObjects {
    std::unordered_set<const GdiObject*> all;
    int palettes = 0;
    int fonts = 0;
};

LiveObjects& Live() {
    static LiveObjects live;
    return live;
}

bool IsLive(const GdiObject* object) {
    // Compares the pointer value without following it, so a handle already deleted can be asked
    // about.
    return object != nullptr && Live().all.count(object) != 0;
}

}  // namespace

HPALETTE CreatePalette(const LOGPALETTE* record) {
    if (record == nullptr) return nullptr;
    auto* palette = new PaletteObject;
    palette->count = std::min<int>(record->palNumEntries, LOGPALETTE::kMaxEntries);
    std::copy_n(record->palPalEntry, palette->count, palette->entries);
    Live().all.insert(palette);
    ++Live().palettes;
    return palette;
}

HFONT CreateFontIndirect(const LOGFONT* record) {
    if (record == nullptr) return nullptr;
    auto* font = new FontObject;
    font->record = *record;
    // Ends the name even if the caller filled all 32 characters; the first 31 are kept.
    font->record.lfFaceName[LF_FACESIZE - 1] = '\0';
    Live().all.insert(font);
    ++Live().fonts;
    return font;
}

bool DeleteObject(HGDIOBJ object) {
    if (!IsLive(object)) return false;
    Live().all.erase(object);
    // The casts read the object's type, so they must come before the delete.
    if (dynamic_cast<PaletteObject*>(object) != nullptr) --Live().palettes;
    if (dynamic_cast<FontObject*>(object) != nullptr) --Live().fonts;
    delete object;
    return true;
}

int GetObject(HGDIOBJ object, int size, void* buffer) {
    if (!IsLive(object)) return 0;
    if (const auto* font = dynamic_cast<const FontObject*>(object)) {
        const int need = sizeof(LOGFONT);
        if (buffer == nullptr) return need;
        const int n = std::clamp(size, 0, need);
        std::memcpy(buffer, &font->record, n);
        return n;
    }
    // Only palettes and fonts enter the set, and fonts have returned above.
    const auto* palette = static_cast<const PaletteObject*>(object);
    const auto count = static_cast<std::uint16_t>(palette->count);
    const int need = sizeof(count);
    if (buffer == nullptr) return need;
    const int n = std::clamp(size, 0, need);
    std::memcpy(buffer, &count, n);
    return n;
}

int GetPaletteEntries(HPALETTE palette, int start, int count, PALETTEENTRY* entries) {
    if (!IsLive(palette) || entries == nullptr || start < 0 || count <= 0) return 0;
    // With 16 entries, start 10 and count 10 copy 6; start 20 leaves -4, which becomes 0.
    const int n = std::clamp(palette->count - start, 0, count);
    std::copy_n(palette->entries + start, n, entries);
    return n;
}

const LOGFONT* FontRecord(HFONT font) {
    return IsLive(font) ? &font->record : nullptr;
}

int LivePaletteCount() {
    return Live().palettes;
}
int LiveFontCount() {
    return Live().fonts;
}

}  // namespace platform
