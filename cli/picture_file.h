// The field picture as a file: an 8-bit indexed PNG with a 256-colour palette.
#pragma once

#include <string>

#include "core/builtin_palette.h"
#include "core/picture.h"

namespace velmorin::cli {

using velmorin::PaletteBytes;

// Writes the picture top row first (row-table entry 399 is the top of the
// picture on screen) as a 400 x 400 PNG of colour indices, whole or not at
// all (WriteWholeFile: "-" is standard output). Returns an empty string, or a
// one-line reason that reads after the file's name.
std::string WritePicturePng(const std::string& path, const Picture& picture,
                            const PaletteBytes& palette);

}  // namespace velmorin::cli
