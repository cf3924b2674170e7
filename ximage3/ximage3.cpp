#include "ximage3/ximage3.h"

#include <memory>

#include "platform/dialogs.h"
#include "raster/palette_file.h"

using platform::LOGFONT;
using platform::LOGPALETTE;
using platform::TBitmap;
using platform::TCanvas;
using platform::TComponent;

TXImage3::TXImage3(TComponent* AOwner) : TXImage3(AOwner, 3) {}

TXImage3::TXImage3(TComponent* AOwner, int Count) : TImage(AOwner) {
    Build(Count);
}

TXImage3::~TXImage3() {
    Release();
}

void TXImage3::Build(int count) {
    if (count < 0) throw platform::EInvalidOperation("A negative number of bitmaps");
    PalFile.clear();
    BmpCount = count;
    try {
        // Value-initialised: a partly built component releases only what it got.
        Bmp = new TBitmap*[BmpCount]();
        LogPal = new LOGPALETTE*[BmpCount]();
        Rows = new std::uint8_t**[BmpCount]();
        for (int i = 0; i < BmpCount; ++i) {
            Bmp[i] = new TBitmap;
            Bmp[i]->SetPixelFormat(platform::pf8bit);
            // Placeholder until the first ResizeBmp; null entries, never drawn through.
            Rows[i] = new std::uint8_t*[8]();
            // Version and count; the 256 entries start black.
            LogPal[i] = new LOGPALETTE;
            LogPal[i]->palVersion = 0x300;
            LogPal[i]->palNumEntries = 256;
            Bmp[i]->SetPalette(platform::CreatePalette(LogPal[i]));
        }
    } catch (...) {
        Release();
        throw;
    }
}

void TXImage3::Release() noexcept {
    for (int i = 0; i < BmpCount; ++i) {
        if (Bmp != nullptr) {
            delete Bmp[i];  // releases the palette handle it owns
            Bmp[i] = nullptr;
        }
        if (Rows != nullptr) {
            delete[] Rows[i];
            Rows[i] = nullptr;
        }
        if (LogPal != nullptr) {
            delete LogPal[i];
            LogPal[i] = nullptr;
        }
    }
    delete[] Bmp;
    Bmp = nullptr;
    delete[] LogPal;
    LogPal = nullptr;
    delete[] Rows;
    Rows = nullptr;
    PalFile.clear();
}

void TXImage3::ResizeBmp(int index, int width, int height) {
    // Everything that can fail comes before the bitmap changes: a refused size
    // leaves the bitmap, its size and its row table as they were.
    const std::int64_t w = (std::int64_t{width} + 7) & ~std::int64_t{7};
    const std::int64_t h = (std::int64_t{height} + 1) & ~std::int64_t{1};
    TBitmap::CheckSize(w, h);
    const int rows = static_cast<int>(h);
    auto table = std::make_unique<std::uint8_t*[]>(rows);
    // Width and height in one step, so no size in between has to fit.
    TBitmap* bitmap = Bmp[index];
    bitmap->SetSize(static_cast<int>(w), rows);
    for (int r = 0; r < rows; ++r)
        table[r] = bitmap->ScanLine(rows - 1 - r);
    delete[] Rows[index];
    Rows[index] = table.release();
}

void TXImage3::LoadPalette() {
    // Owned by the component while it lives; destroyed here either way.
    std::unique_ptr<platform::TOpenDialog> dialog(new platform::TOpenDialog(this));
    dialog->SetTitle("Open Palette File");
    dialog->SetFilter("Palette files (*.pal)|*.PAL");
    dialog->SetFileName(PalFile.empty() ? std::string("color1.pal") : PalFile);
    dialog->Script = PaletteDialogScript;
    if (!dialog->Execute()) return;
    PalFile = dialog->FileName();
    ReadPaletteFile(PalFile, PalData);
}

void TXImage3::AssignPalette(int index) {
    LOGPALETTE* record = LogPal[index];
    for (int n = 0; n < 256; ++n) {
        record->palPalEntry[n].peRed = PalData[4 * n];
        record->palPalEntry[n].peGreen = PalData[4 * n + 1];
        record->palPalEntry[n].peBlue = PalData[4 * n + 2];
        record->palPalEntry[n].peFlags = 0;
    }
    // The bitmap takes the handle and releases the one it held.
    Bmp[index]->SetPalette(platform::CreatePalette(record));
}

void TXImage3::SetFontAngle(TCanvas* canvas, int angle) {
    LOGFONT record;
    platform::GetObject(canvas->Font()->Handle(), sizeof(LOGFONT), &record);
    record.lfEscapement = angle;
    record.lfOrientation = angle;
    record.lfOutPrecision = platform::OUT_TT_ONLY_PRECIS;
    // The font owns the new handle and releases its old one.
    canvas->Font()->SetHandle(platform::CreateFontIndirect(&record));
}

void ReadPaletteFile(const std::string& file_name, std::uint8_t (&pal_data)[1024]) {
    // Silent by contract: whatever was read stays, the rest keeps its value.
    (void)raster::ReadPaletteFile(file_name, pal_data);
}

namespace Ximage3 {

void Register() {
    platform::RegisterComponents("Samples", {platform::ClassOf<TXImage3>()});
}

}  // namespace Ximage3
