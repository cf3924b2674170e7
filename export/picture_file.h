// The field picture as a file: an 8-bit indexed PNG with a 256-colour palette.
#pragma once

#include <string>

#include "exact/builtin_palette.h"
#include "exact/design.h"
#include "exact/picture.h"
#include "support/checked.h"

namespace velmorin {

// Writes the picture top row first (row-table entry 399 is the top of the
// picture on screen) as a 400 x 400 PNG of colour indices, whole or not at
// all (WriteWholeFile: "-" is standard output). Done, or a one-line reason
// that reads after the file's name.
Checked<void> WritePicturePng(const std::string& path, const Picture& picture,
                              const PaletteBytes& palette);

// The field picture of a design's run at a field, written as a PNG. The
// picture is drawn for 16 x 32 grids with angles from 0 to 1, so the design
// must have that size and a bias from 0 to 1. Returns what WritePicturePng
// returns.
Checked<void> WritePicture(const std::string& path, const Design& design, float field,
                           const PaletteBytes& palette);

}  // namespace velmorin
