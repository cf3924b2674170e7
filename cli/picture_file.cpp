/*
 * Loads a palette from raw bytes and writes a picture as an indexed PNG through a temporary file.
 * The writer builds a colour table and row pointers, has libpng encode them, then flushes, syncs,
 * closes and renames; a failure at any of these steps removes the temporary and leaves the target
 * as it was.
 */
#include "cli/picture_file.h"

#include <png.h>
#include <unistd.h>

#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <system_error>
#include <vector>

namespace velmorin::cli {
namespace {

std::string Reason(int error) {
    return std::generic_category().message(error);
}

// libpng reports errors by longjmp; nothing with a destructor lives in this
// frame. Returns false when libpng failed.
bool EncodePng(std::FILE* file, png_bytepp rows, const png_color* colours) {
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    if (png == nullptr) return false;
    png_infop info = png_create_info_struct(png);
    // The jump point is set before the first call that writes, so later libpng errors return here
    // and both structures are freed. A null info skips setjmp.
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

std::string ReadPaletteFile(const std::string& path, PaletteBytes& palette) {
    // Zeroed first, so a short file leaves the remaining entries 0. Reaching the end early does
    // not set bad(), hence it is accepted; extra bytes are ignored.
    palette.fill(0);
    std::error_code ec;
    // Opening a directory for reading can succeed on POSIX systems, so it is ruled out beforehand.
    if (std::filesystem::is_directory(path, ec)) return "'" + path + "' is a directory";
    std::ifstream in(path, std::ios::binary);
    if (!in.is_open()) return "cannot open '" + path + "': " + Reason(errno);
    in.read(reinterpret_cast<char*>(palette.data()), static_cast<std::streamsize>(palette.size()));
    if (in.bad()) return "cannot read '" + path + "'";
    return {};
}

std::string WritePicturePng(const std::string& path, const Picture& picture,
                            const PaletteBytes& palette) {
    std::vector<png_color> colours(256);
    for (int n = 0; n < 256; ++n) {
        // Each entry takes four bytes, of which the first three are used: colour 2 comes from
        // bytes 8, 9 and 10.
        colours[n] = png_color{palette[4 * n], palette[4 * n + 1], palette[4 * n + 2]};
    }
    // These are pointers into the picture in reverse order; no pixels are copied.
    std::vector<png_bytep> rows(kPictureSize);
    for (int r = 0; r < kPictureSize; ++r)
        rows[r] = picture.Rows()[kPictureSize - 1 - r];

    std::string temporary = path + ".XXXXXX";
    const int fd = ::mkstemp(temporary.data());
    if (fd < 0) return "cannot write '" + path + "': " + Reason(errno);
    std::FILE* file = ::fdopen(fd, "wb");
    if (file == nullptr) {
        const int error = errno;
        ::close(fd);
        ::unlink(temporary.c_str());
        return "cannot write '" + path + "': " + Reason(error);
    }
    bool ok = EncodePng(file, rows.data(), colours.data());
    // EncodePng passes back no errno, so EIO stands in.
    int error = ok ? 0 : EIO;
    if (ok && (std::fflush(file) != 0 || ::fsync(fd) != 0)) {
        ok = false;
        error = errno;
    }
    // The file is closed even after a failure, but an earlier error is the one kept.
    if (std::fclose(file) != 0 && ok) {
        ok = false;
        error = errno;
    }
    if (ok && std::rename(temporary.c_str(), path.c_str()) != 0) {
        ok = false;
        error = errno;
    }
    if (!ok) {
        ::unlink(temporary.c_str());
        return "cannot write '" + path + "': " + Reason(error);
    }
    return {};
}

}  // namespace velmorin::cli
