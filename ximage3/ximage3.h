// TXImage3: an image control that owns several 8-bit paletted bitmaps.
//
// Bitmap i is described by Bmp[i] (the bitmap), LogPal[i] (its logical
// palette record, version 0x300, 256 entries) and Rows[i] (its row table).
// After ResizeBmp(i, ...) Rows[i] has one entry per pixel row, entry 0 the
// bottom row of the picture (scan line height - 1) and entry r + 1 = entry r
// + width: ResizeBmp makes every width a multiple of 8 and every height a
// multiple of 2, so the rows carry no padding and the picture is one block of
// height x width bytes from entry 0 on. The raster routines draw through
// Rows[i] directly; the caller then paints the bitmap onto the control with
// Canvas()->Draw(0, 0, Bmp[i]).
//
// A row table is valid from the ResizeBmp that follows the last change of its
// bitmap's size or palette until the next such change. Before the first
// ResizeBmp, Rows[i] is a placeholder of eight entries that are not set.
//
// Palettes: PalData holds a palette image of 256 entries of 4 bytes (red,
// green, blue, unused), filled from a palette file by ReadPaletteFile;
// AssignPalette(i) makes it the palette of bitmap i. Until then every bitmap
// shows 256 black entries.
//
// Indices outside 0 to BmpCount - 1 are outside the contract and not checked.
#pragma once

#include <cstdint>
#include <string>

#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/gdi.h"
#include "platform/graphics.h"

class TXImage3 : public platform::TImage {
  public:
    static constexpr std::string_view kClassName = "TXImage3";
    std::string_view ClassName() const override { return kClassName; }

    // Three bitmaps: the constructor a stored layout builds the control with.
    explicit TXImage3(platform::TComponent* AOwner);
    TXImage3(platform::TComponent* AOwner, int Count);
    ~TXImage3() override;

    // Width rounded up to a multiple of 8, height to a multiple of 2; rebuilds
    // the row table of bitmap index from the bitmap's scan lines.
    void ResizeBmp(int index, int width, int height);

    // Lets the user choose a palette file ("color1.pal" proposed until one has
    // been chosen, then the last choice) and reads it into PalData. Changes no
    // bitmap; a cancelled dialog changes nothing.
    void LoadPalette();
    // Stands in for the user in LoadPalette's dialog while set (tests).
    platform::TOpenDialog::TScript PaletteDialogScript;
    // Copies PalData into LogPal[index] and gives bitmap index a new palette
    // made from it. Its row table must then be rebuilt with ResizeBmp.
    void AssignPalette(int index);
    // Turns the text of any canvas by angle tenths of a degree,
    // counter-clockwise, keeping face, height and weight.
    static void SetFontAngle(platform::TCanvas* canvas, int angle);

    int GetBmpCount() const { return BmpCount; }
    const std::string& GetPalFile() const { return PalFile; }
    const platform::LOGPALETTE* GetLogPal(int index) const { return LogPal[index]; }

  private:
    void Build(int count);
    void Release() noexcept;

    std::int32_t BmpCount = 0;
    std::string PalFile;

  public:
    platform::TBitmap** Bmp = nullptr;

  private:
    platform::LOGPALETTE** LogPal = nullptr;

  public:
    std::uint8_t*** Rows = nullptr;
    std::uint8_t PalData[1024] = {};
};

// The palette read: reads up to 1024 bytes from the start of the file into
// pal_data[0], pal_data[1], ... in order (raster::ReadPaletteFile). Every byte
// value is data. Reading stops at the end of the file; the bytes not read
// keep their values, and a file that cannot be read (missing, a directory, a
// named pipe or device, no permission) leaves all of them. Reports nothing.
void ReadPaletteFile(const std::string& file_name, std::uint8_t (&pal_data)[1024]);

namespace Ximage3 {
// Lists TXImage3 on the component page "Samples".
void Register();
}  // namespace Ximage3
