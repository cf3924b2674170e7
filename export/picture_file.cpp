#include "export/picture_file.h"

#include <png.h>

#include <csetjmp>
#include <cstdio>
#include <vector>

#include "exact/run.h"
#include "export/output_file.h"

namespace velmorin {
namespace {

// libpng's messages are not shown: a failure comes back as one reason.
[[noreturn]] void Quietly(png_structp png, png_const_charp /*message*/) {
    png_longjmp(png, 1);
}
void NoWarning(png_structp /*png*/, png_const_charp /*message*/) {}

// libpng reports errors by longjmp; nothing with a destructor lives in this
// frame. Returns false when libpng failed.
bool EncodePng(std::FILE* file, png_bytepp rows, const png_color* colours) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, Quietly, NoWarning);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    if (info == nullptr || setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, kPictureSize, kPictureSize, 8, PNG_COLOR_TYPE_PALETTE,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_set_PLTE(png, info, colours, 256);
    png_write_info(png, info);
    png_write_image(png, rows);
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return true;
}

}  // namespace

Checked<void> WritePicturePng(const std::string& path, const Picture& picture,
                              const PaletteBytes& palette) {
    std::vector<png_color> colours(256);
    for (int n = 0; n < 256; ++n) {
        colours[n] = png_color{palette[4 * n], palette[4 * n + 1], palette[4 * n + 2]};
    }
    std::vector<png_bytep> rows(kPictureSize);
    for (int r = 0; r < kPictureSize; ++r)
        rows[r] = picture.Rows()[kPictureSize - 1 - r];
    return WriteWholeFile(
        path, [&](std::FILE* file) { return EncodePng(file, rows.data(), colours.data()); });
}

Checked<void> WritePicture(const std::string& path, const Design& design, float field,
                           const PaletteBytes& palette) {
    const Relaxed relaxed = RelaxDesign(design, field);
    Picture picture;
    DrawFieldPicture(picture.Rows(), relaxed.grid.Rows());
    return WritePicturePng(path, picture, palette);
}

}  // namespace velmorin
