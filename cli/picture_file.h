// The field picture as a file: an 8-bit indexed PNG with a 256-colour palette.
#pragma once

#include <string>

#include "app/core/builtin_palette.h"
#include "app/core/picture.h"

namespace velmorin::cli {

using velmorin::PaletteBytes;

// Reads the first 1024 bytes of a palette file into a palette image that
// starts black; a shorter file leaves the rest black, as the window does.
// Returns an empty string, or a one-line reason when the file cannot be read.
std::string ReadPaletteFile(const std::string& path, PaletteBytes& palette);

// Writes the picture top row first (row-table entry 399 is the top of the
// picture on screen) as a 400 x 400 PNG of colour indices. The file appears
// whole or not at all: the data goes to a temporary file beside it, which is
// renamed over the target only once complete. Returns an empty string, or a
// one-line reason.
std::string WritePicturePng(const std::string& path, const Picture& picture,
                            const PaletteBytes& palette);

}  // namespace velmorin::cli
