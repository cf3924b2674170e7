/*
 * Chooses the palette file: one in the working directory wins over the installed one, and the
 * built-in palette is the last resort. File system errors lead to the next choice, not to an
 * exception.
 */
#include "app/core/palette_source.h"

#include <fstream>
#include <system_error>

namespace velmorin {

namespace fs = std::filesystem;

namespace {

bool CanRead(const fs::path& path) {
    std::error_code error;
    // Folders and empty files are refused, and opening the file shows whether it may be read.
    if (!fs::is_regular_file(path, error)) return false;
    const auto size = fs::file_size(path, error);
    if (error || size == 0) return false;
    return std::ifstream(path, std::ios::in | std::ios::binary).is_open();
}

}  // namespace

fs::path InstalledPalettePath(const fs::path& executable_dir) {
    // The path is tidied as text, without touching the disk: /opt/bin/../share becomes /opt/share.
    return (executable_dir / VELMORIN_DATA_FROM_BIN / kPaletteFileName).lexically_normal();
}

fs::path ExecutableDirectory() {
    std::error_code error;
    const fs::path executable = fs::read_symlink("/proc/self/exe", error);
    if (error) return {};
    return executable.parent_path();
}

PaletteSource FindPalette(const fs::path& working_dir, const fs::path& executable_dir) {
    // An empty folder means unknown; joined to the file name it would give a relative path, looked
    // up in the current directory.
    if (!working_dir.empty()) {
        const fs::path own = working_dir / kPaletteFileName;
        if (CanRead(own)) return {PaletteOrigin::kWorkingDirectory, own};
    }
    if (!executable_dir.empty()) {
        const fs::path installed = InstalledPalettePath(executable_dir);
        if (CanRead(installed)) return {PaletteOrigin::kInstalled, installed};
    }
    return {PaletteOrigin::kBuiltIn, {}};
}

PaletteSource FindPalette() {
    std::error_code error;
    fs::path working_dir = fs::current_path(error);  // fails when the folder was removed
    if (error) working_dir.clear();
    return FindPalette(working_dir, ExecutableDirectory());
}

std::string DescribePalette(const PaletteSource& source) {
    return source.origin == PaletteOrigin::kBuiltIn ? "built-in" : source.path.string();
}

}  // namespace velmorin
