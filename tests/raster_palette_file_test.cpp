// The palette file read: what it reads, what it refuses, and that it never
// waits on a pipe.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "raster/palette_file.h"
#include "tests/child_process.h"
#include "tests/scratch_dir.h"

namespace {

using raster::PaletteFileError;
using velmorin_test::ScratchDir;

// Byte i of a test file.
char FileByte(std::size_t i) {
    // Since 7 is odd, 256 consecutive bytes all differ, and bytes read from a shifted position do
    // not match unless the shift is a multiple of 256. Byte 0 is 3, byte 36 is 255 and byte 37
    // wraps to 6.
    return static_cast<char>((i * 7 + 3) & 0xFF);
}

std::string FileBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i)
        bytes[i] = FileByte(i);
    return bytes;
}

// Fills the palette before each read, so a byte the read should have left alone can be recognised.
constexpr std::uint8_t kBefore = 0xA5;

struct ReadCase {
    const char* name;
    // Makes what stands at the name and returns the name; may keep a
    // descriptor open in `keep` until the read is done.
    std::function<std::string(const ScratchDir&, int& keep)> make;
    // Both the count the read must report and the index where the buffer must change from file
    // bytes to kBefore.
    std::size_t bytes;
    PaletteFileError error;
    const char* reason;  // part of Reason()
};

// Lets googletest print the case name; it must stay in the namespace of ReadCase to be found by
// argument-dependent lookup.
void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class PaletteFileReads : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PaletteFileReads, ReportBytesAndReasonAndKeepTheRest) {
    const ReadCase& c = GetParam();
    ScratchDir dir;
    // Stays -1 when the case opens nothing that has to outlive make().
    int keep = -1;
    const std::string name = c.make(dir, keep);
    std::array<std::uint8_t, 1024> palette;
    palette.fill(kBefore);
    const raster::PaletteFileRead read = raster::ReadPaletteFile(name, palette);
    // Closed only after the read: closing the writer's end of a pipe earlier would turn a waiting
    // read into an end of file. It comes before the checks, so a fatal assertion cannot leave the
    // descriptor open.
    if (keep >= 0) ::close(keep);

    EXPECT_EQ(read.bytes, c.bytes);
    EXPECT_EQ(read.error, c.error);
    EXPECT_EQ(read.ok(), c.error == PaletteFileError::kNone);
    // A substring search, since the full text may hold more than the case lists. Successful reads
    // get an exact comparison below.
    EXPECT_NE(read.Reason().find(c.reason), std::string::npos) << read.Reason();
    if (c.error == PaletteFileError::kNone) {
        EXPECT_EQ(read.Reason(), "");
    }
    for (std::size_t i = 0; i < palette.size(); ++i) {
        // For the 1023-byte file, bytes 0 to 1022 must come from the file and byte 1023 must still
        // be 0xA5. Both sides are unsigned bytes, so the signedness of char plays no part.
        const auto expected = i < c.bytes ? static_cast<std::uint8_t>(FileByte(i)) : kBefore;
        ASSERT_EQ(palette[i], expected) << "byte " << i;
    }
}

// The name is fixed, so a scratch directory holds one such file at a time.
std::string MakeFile(const ScratchDir& d, std::size_t size) {
    return d.File("p.pal", FileBytes(size));
}

// Length alone is no error: a 70000-byte file fills the 1024 bytes and the rest is ignored, while
// shorter and empty files report the bytes they had. Errors are kept for names that cannot be
// opened or do not lead to a regular file.
INSTANTIATE_TEST_SUITE_P(
    Cases, PaletteFileReads,
    ::testing::Values(
        ReadCase{"Exact", [](const ScratchDir& d, int&) { return MakeFile(d, 1024); }, 1024,
                 PaletteFileError::kNone, ""},
        ReadCase{"Longer", [](const ScratchDir& d, int&) { return MakeFile(d, 70000); }, 1024,
                 PaletteFileError::kNone, ""},
        ReadCase{"Short", [](const ScratchDir& d, int&) { return MakeFile(d, 1023); }, 1023,
                 PaletteFileError::kNone, ""},
        ReadCase{"Empty", [](const ScratchDir& d, int&) { return MakeFile(d, 0); }, 0,
                 PaletteFileError::kNone, ""},
        ReadCase{"SymbolicLink",
                 [](const ScratchDir& d, int&) {
                     // The target holds 10 bytes, so a count of 10 shows that the link was
                     // followed to its file.
                     std::filesystem::create_symlink(MakeFile(d, 10), d.Path("link.pal"));
                     return d.Path("link.pal").string();
                 },
                 10, PaletteFileError::kNone, ""},
        ReadCase{"NoName", [](const ScratchDir&, int&) { return std::string(); }, 0,
                 PaletteFileError::kNoName, "is not a file name"},
        ReadCase{"Missing", [](const ScratchDir& d, int&) { return d.Path("none.pal").string(); },
                 0, PaletteFileError::kCannotOpen, "cannot be opened: No such file or directory"},
        ReadCase{"Directory", [](const ScratchDir& d, int&) { return d.path().string(); }, 0,
                 PaletteFileError::kNotRegular, "is a directory, not a regular file"},
        // Nobody writes: an open or a read that waited would never end.
        ReadCase{"NamedPipe",
                 [](const ScratchDir& d, int&) {
                     const std::string p = d.Path("p.pal").string();
                     ::mkfifo(p.c_str(), 0600);
                     return p;
                 },
                 0, PaletteFileError::kNotRegular, "is a named pipe"},
        // A writer holds the pipe open and writes nothing (/dev/stdin fed by
        // a program that has not finished).
        ReadCase{"PipeHeldOpenByAWriter",
                 [](const ScratchDir&, int& keep) {
                     int ends[2];
                     // If no pipe can be made, the empty name yields kNoName where this case
                     // expects kNotRegular, so the case fails instead of passing without a test.
                     if (::pipe(ends) != 0) return std::string();
                     // Keeping the write end open means that a read would find neither data nor an
                     // end of file and would block.
                     keep = ends[1];
                     // On Linux this name leads to the object behind the open descriptor, so the
                     // pipe can be reached by name although it has no directory entry.
                     return "/proc/self/fd/" + std::to_string(ends[0]);
                 },
                 0, PaletteFileError::kNotRegular, "is a named pipe"},
        // Endless zero bytes: no palette at all.
        ReadCase{"Device", [](const ScratchDir&, int&) { return std::string("/dev/zero"); }, 0,
                 PaletteFileError::kNotRegular, "is a device"},
        ReadCase{"Socket",
                 [](const ScratchDir& d, int& keep) {
                     const std::string p = d.Path("s.pal").string();
                     // Handed out through keep, so the test closes the socket once the read is
                     // done.
                     keep = ::socket(AF_UNIX, SOCK_STREAM, 0);
                     sockaddr_un address{};
                     address.sun_family = AF_UNIX;
                     // string::copy adds no terminator. The structure was zeroed and the last byte
                     // is held back, so the name still ends in a zero. It has to fit in sun_path,
                     // or bind would create a shortened one.
                     p.copy(address.sun_path, sizeof address.sun_path - 1);
                     ::bind(keep, reinterpret_cast<const sockaddr*>(&address), sizeof address);
                     return p;
                 },
                 0, PaletteFileError::kNotRegular, "is a socket"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteFileRead, WithoutReadPermissionNothingIsRead) {
    ScratchDir dir;
    const std::string name = MakeFile(dir, 1024);
    ::chmod(name.c_str(), 0);
    // Gives its verdict as one bool instead of using assertions, so that RunAsOrdinaryUser can
    // hand it back. It needs EACCES in particular, so a failure for another reason such as a
    // missing file does not count as the refusal under test.
    const auto refused = [&name] {
        std::array<std::uint8_t, 1024> palette;
        palette.fill(kBefore);
        const raster::PaletteFileRead read = raster::ReadPaletteFile(name, palette);
        return read.error == PaletteFileError::kCannotOpen && read.system_error == EACCES &&
               read.bytes == 0 &&
               std::all_of(palette.begin(), palette.end(), [](auto b) { return b == kBefore; });
    };
    // Root reads any file: the read is made as an ordinary user.
    const std::optional<bool> as_user = velmorin_test::RunAsOrdinaryUser(refused);
    // An empty optional means the check never ran, which is different from a false verdict. It
    // must be ruled out before the value is read.
    ASSERT_TRUE(as_user.has_value()) << "could not run as an ordinary user";
    EXPECT_TRUE(*as_user);
}

}  // namespace
