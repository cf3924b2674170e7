// TXImage3 and palette files, offscreen: construction and release, the row
// tables of ResizeBmp, palette reads of every kind of input, the palette
// dialog, AssignPalette up to the colours on the control, SetFontAngle.
#include "ximage3/ximage3.h"

#include <QTest>

#include <gtest/gtest.h>
#include <unistd.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "platform/dialogs.h"
#include "platform/forms.h"

#include "tests/child_process.h"
#include "tests/qt_environment.h"

namespace {

using platform::Application;
using platform::LOGFONT;
using platform::TApplication;
using platform::TBitmap;
using platform::TCanvas;
using platform::TForm;

namespace fs = std::filesystem;

// A scratch folder per test, removed afterwards.
class ScratchDir {
  public:
    ScratchDir() {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string("velmorin_ximage3_") + info->test_suite_name() + "_" +
                           info->name() + "_" + std::to_string(::getpid());
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = fs::temp_directory_path() / name;
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~ScratchDir() {
        std::error_code ignored;
        fs::permissions(path_, fs::perms::owner_all, fs::perm_options::add, ignored);
        fs::remove_all(path_, ignored);
    }
    std::string File(const std::string& name, const std::vector<std::uint8_t>& bytes) const {
        const fs::path p = path_ / name;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()),
                  static_cast<std::streamsize>(bytes.size()));
        return p.string();
    }
    fs::path Path(const std::string& name) const { return path_ / name; }

  private:
    fs::path path_;
};

// Entry n is (n, 255 - n, 0, 99), then `extra` more bytes.
std::vector<std::uint8_t> RampPalette(std::size_t extra = 0) {
    std::vector<std::uint8_t> bytes;
    for (int n = 0; n < 256; ++n) {
        bytes.insert(bytes.end(),
                     {static_cast<std::uint8_t>(n), static_cast<std::uint8_t>(255 - n), 0, 99});
    }
    bytes.resize(bytes.size() + extra, 0xEE);
    return bytes;
}

// The palette image before a read: recognisable, unlike anything a file gives.
void FillBefore(std::uint8_t (&pal_data)[1024]) {
    for (int i = 0; i < 1024; ++i)
        pal_data[i] = static_cast<std::uint8_t>(i * 7 + 3);
}

// The form that owns the control, as the window does.
class XImage3Test : public ::testing::Test {
  protected:
    void SetUp() override {
        palettes_ = platform::LivePaletteCount();
        bitmaps_ = TBitmap::LiveCount();
        form = new TForm(nullptr);
        xmg = new TXImage3(form);
        xmg->SetParent(form);
    }
    void TearDown() override {
        delete form;  // and with it xmg
        EXPECT_EQ(platform::LivePaletteCount(), palettes_) << "palette handles leaked";
        EXPECT_EQ(TBitmap::LiveCount(), bitmaps_) << "bitmaps leaked";
    }

    // Bitmap index sized, coloured from PalData and ready to draw, as the window does it.
    void Prepare(int index, int width, int height) {
        xmg->ResizeBmp(index, width, height);
        xmg->AssignPalette(index);
        xmg->ResizeBmp(index, width, height);
    }

    TForm* form = nullptr;
    TXImage3* xmg = nullptr;

  private:
    int palettes_ = 0;
    int bitmaps_ = 0;
};

// ---------------------------------------------------------------- construction

TEST_F(XImage3Test, AFreshComponentHasThreeEmptyBitmapsWithBlackPalettes) {
    EXPECT_EQ(xmg->GetBmpCount(), 3);
    EXPECT_EQ(xmg->GetPalFile(), "");
    EXPECT_EQ(std::count(std::begin(xmg->PalData), std::end(xmg->PalData), 0), 1024);
    for (int i = 0; i < 3; ++i) {
        TBitmap* bitmap = xmg->Bmp[i];
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->Width(), 0);
        EXPECT_EQ(bitmap->Height(), 0);
        EXPECT_EQ(bitmap->PixelFormat(), platform::pf8bit);
        EXPECT_NE(xmg->Rows[i], nullptr);
        const platform::LOGPALETTE* record = xmg->GetLogPal(i);
        EXPECT_EQ(record->palVersion, 0x300);
        EXPECT_EQ(record->palNumEntries, 256);
        platform::PALETTEENTRY entries[256];
        ASSERT_EQ(platform::GetPaletteEntries(bitmap->Palette(), 0, 256, entries), 256);
        for (int n = 0; n < 256; ++n) {
            EXPECT_EQ(bitmap->ColorTable()[n], qRgb(0, 0, 0)) << n;
            EXPECT_EQ(entries[n].peRed | entries[n].peGreen | entries[n].peBlue, 0) << n;
        }
    }
    EXPECT_NE(xmg->Bmp[0]->Palette(), xmg->Bmp[1]->Palette());
}

TEST_F(XImage3Test, TheCountedConstructorGivesThatManyBitmaps) {
    const int bitmaps = TBitmap::LiveCount();
    const int palettes = platform::LivePaletteCount();
    for (const int count : {0, 1, 5}) {
        auto* other = new TXImage3(form, count);
        EXPECT_EQ(other->GetBmpCount(), count);
        EXPECT_NE(other->Bmp, nullptr);
        EXPECT_NE(other->Rows, nullptr);
        EXPECT_EQ(TBitmap::LiveCount(), bitmaps + count);
        EXPECT_EQ(platform::LivePaletteCount(), palettes + count);
        delete other;
        EXPECT_EQ(TBitmap::LiveCount(), bitmaps);
        EXPECT_EQ(platform::LivePaletteCount(), palettes);
    }
    EXPECT_THROW(TXImage3(form, -1), platform::EInvalidOperation);
}

TEST_F(XImage3Test, RegistersUnderSamplesAndTheRegistryBuildsItWithThreeBitmaps) {
    Ximage3::Register();
    const std::vector<std::string> samples = platform::RegisteredComponents("Samples");
    EXPECT_EQ(std::count(samples.begin(), samples.end(), "TXImage3"), 1);
    platform::TComponent* built = platform::CreateComponent("TXImage3", form);
    auto* image = dynamic_cast<TXImage3*>(built);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->GetBmpCount(), 3);
    EXPECT_EQ(image->Owner(), form);
}

// A window whose layout names the control only by its class.
class TImageForm : public TForm {
  public:
    TXImage3* xmg = nullptr;
    explicit TImageForm(platform::TComponent* Owner);

  protected:
    void Publish(platform::TPublisher& p) override { p.Field("xmg", xmg); }
};
const platform::TFormLayout kImageLayout{
    {{"Caption", "image"}},
    {{"xmg", "TXImage3", {{"Left", 8}, {"Top", 8}, {"Width", 105}, {"Height", 105}}}}};
TImageForm::TImageForm(platform::TComponent* Owner) : TForm(Owner, kImageLayout) {}

TEST_F(XImage3Test, AStoredLayoutBuildsTheControlThroughItsOwnerConstructor) {
    TImageForm* window = platform::CreateForm<TImageForm>(nullptr);
    ASSERT_NE(window->xmg, nullptr);
    EXPECT_EQ(window->xmg->GetBmpCount(), 3);
    EXPECT_EQ(window->xmg->Widget()->geometry(), QRect(8, 8, 105, 105));
    delete window;
}

// ---------------------------------------------------------------- ResizeBmp

struct ResizeCase {
    const char* name;
    int width, height;
    int expected_width, expected_height;
};

void PrintTo(const ResizeCase& c, std::ostream* os) {
    *os << c.name;
}

class ResizeBmp : public XImage3Test, public ::testing::WithParamInterface<ResizeCase> {};

TEST_P(ResizeBmp, RoundsTheSizeAndBuildsABottomUpTableOverOneBlock) {
    const ResizeCase& c = GetParam();
    for (const int index : {0, 2}) {
        xmg->ResizeBmp(index, c.width, c.height);
        TBitmap* bitmap = xmg->Bmp[index];
        ASSERT_EQ(bitmap->Width(), c.expected_width);
        ASSERT_EQ(bitmap->Height(), c.expected_height);
        std::uint8_t* const* table = xmg->Rows[index];
        const int w = c.expected_width;
        const int h = c.expected_height;
        for (int r = 0; r < h; ++r) {
            ASSERT_EQ(table[r], bitmap->ScanLine(h - 1 - r)) << "entry " << r;
            ASSERT_EQ(table[r], table[0] + r * w) << "entry " << r;
        }
        if (h > 0) {
            // The whole picture is height x width bytes from entry 0 on.
            std::fill(table[0], table[0] + w * h, std::uint8_t{9});
            EXPECT_EQ(bitmap->ScanLine(0)[w - 1], 9);
            EXPECT_GE(h, 2) << "the stride can be taken from entries 0 and 1";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(XImage3, ResizeBmp,
                         ::testing::Values(ResizeCase{"Window", 400, 400, 400, 400},
                                           ResizeCase{"RoundedUp", 401, 399, 408, 400},
                                           ResizeCase{"OnePixel", 1, 1, 8, 2},
                                           ResizeCase{"Empty", 0, 0, 0, 0},
                                           ResizeCase{"Exact", 16, 6, 16, 6},
                                           ResizeCase{"WideAndFlat", 9, 3, 16, 4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(XImage3Test, ResizeBmpAgainRebuildsTheTable) {
    xmg->ResizeBmp(1, 400, 400);
    xmg->ResizeBmp(1, 24, 10);
    EXPECT_EQ(xmg->Rows[1][9], xmg->Bmp[1]->ScanLine(0));
    EXPECT_EQ(xmg->Rows[1][1], xmg->Rows[1][0] + 24);
}

struct RefusedSize {
    const char* name;
    int width, height;
};

void PrintTo(const RefusedSize& c, std::ostream* os) {
    *os << c.name;
}

class ResizeBmpRefused : public XImage3Test, public ::testing::WithParamInterface<RefusedSize> {};

// A refused size throws before anything changes: the old block stays alive,
// and the old table still points into it (under ASan a stale entry would be a
// use after free).
TEST_P(ResizeBmpRefused, LeavesBitmapSizeAndRowTableAsTheyWere) {
    Prepare(0, 400, 400);
    std::uint8_t** const table = xmg->Rows[0];
    const std::vector<std::uint8_t*> entries(table, table + 400);
    table[0][0] = 7;
    table[399][399] = 9;

    EXPECT_THROW(xmg->ResizeBmp(0, GetParam().width, GetParam().height), platform::EInvalidGraphic);

    TBitmap* bitmap = xmg->Bmp[0];
    EXPECT_EQ(bitmap->Width(), 400);
    EXPECT_EQ(bitmap->Height(), 400);
    ASSERT_EQ(xmg->Rows[0], table);
    for (int r = 0; r < 400; ++r)
        ASSERT_EQ(table[r], entries[r]) << "entry " << r;
    EXPECT_EQ(table[0], bitmap->ScanLine(399));
    EXPECT_EQ(table[0][0], 7);
    EXPECT_EQ(table[399][399], 9);
    table[0][1] = 5;  // still the bitmap's own pixels
    EXPECT_EQ(bitmap->ScanLine(399)[1], 5);
}

INSTANTIATE_TEST_SUITE_P(XImage3, ResizeBmpRefused,
                         ::testing::Values(RefusedSize{"NegativeHeight", 808, -10},
                                           RefusedSize{"TooTall", 808, 1 << 22},
                                           RefusedSize{"NegativeWidth", -20, 4},
                                           RefusedSize{"TooWide", 2147483647, 2}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---------------------------------------------------------------- palette read

struct ReadCase {
    const char* name;
    // Makes the file (or whatever stands in its place) and returns its name.
    std::function<std::string(const ScratchDir&)> make;
    int bytes_read;  // from the start; the rest keeps its previous value
    std::function<std::uint8_t(int)> byte;
};

void PrintTo(const ReadCase& c, std::ostream* os) {
    *os << c.name;
}

class PaletteRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(PaletteRead, ReadsUpTo1024BytesAndLeavesTheRest) {
    const ReadCase& c = GetParam();
    ScratchDir dir;
    const std::string name = c.make(dir);
    std::uint8_t pal_data[1024];
    FillBefore(pal_data);
    std::uint8_t before[1024];
    std::copy(std::begin(pal_data), std::end(pal_data), before);
    ReadPaletteFile(name, pal_data);
    for (int i = 0; i < 1024; ++i) {
        const std::uint8_t expected = i < c.bytes_read ? c.byte(i) : before[i];
        ASSERT_EQ(pal_data[i], expected) << "byte " << i;
    }
}

std::uint8_t RampByte(int i) {
    return RampPalette()[i];
}

INSTANTIATE_TEST_SUITE_P(
    XImage3, PaletteRead,
    ::testing::Values(
        ReadCase{"Exact1024", [](const ScratchDir& d) { return d.File("p.pal", RampPalette()); },
                 1024, RampByte},
        ReadCase{"Longer1030", [](const ScratchDir& d) { return d.File("p.pal", RampPalette(6)); },
                 1024, RampByte},
        ReadCase{"SeveralMegabytes",
                 [](const ScratchDir& d) { return d.File("p.pal", RampPalette(5 << 20)); }, 1024,
                 RampByte},
        ReadCase{"TenBytes",
                 [](const ScratchDir& d) {
                     auto bytes = RampPalette();
                     bytes.resize(10);
                     return d.File("p.pal", bytes);
                 },
                 10, RampByte},
        ReadCase{"LineEndsAndEndOfFileCharacter",
                 [](const ScratchDir& d) {
                     std::vector<std::uint8_t> bytes;
                     for (int i = 0; i < 1024; ++i)
                         bytes.push_back("\r\n\x1a\n\r"[i % 5]);
                     return d.File("p.pal", bytes);
                 },
                 1024, [](int i) { return static_cast<std::uint8_t>("\r\n\x1a\n\r"[i % 5]); }},
        ReadCase{"Empty", [](const ScratchDir& d) { return d.File("p.pal", {}); }, 0, RampByte},
        ReadCase{"Missing", [](const ScratchDir& d) { return d.Path("none.pal").string(); }, 0,
                 RampByte},
        ReadCase{"EmptyName", [](const ScratchDir&) { return std::string(); }, 0, RampByte},
        ReadCase{"Directory",
                 [](const ScratchDir& d) {
                     fs::create_directory(d.Path("p.pal"));
                     return d.Path("p.pal").string();
                 },
                 0, RampByte},
        ReadCase{"NamedPipe",  // nobody writes: a read would wait for ever
                 [](const ScratchDir& d) {
                     const std::string p = d.Path("p.pal").string();
                     ::mkfifo(p.c_str(), 0600);
                     return p;
                 },
                 0, RampByte},
        ReadCase{"SymbolicLinkToAFile",
                 [](const ScratchDir& d) {
                     const std::string target = d.File("real.pal", RampPalette());
                     fs::create_symlink(target, d.Path("p.pal"));
                     return d.Path("p.pal").string();
                 },
                 1024, RampByte}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PaletteReadPermissions, AFileWithoutReadPermissionLeavesPalDataAsItWas) {
    ScratchDir dir;
    const std::string name = dir.File("locked.pal", RampPalette());
    fs::permissions(name, fs::perms::none);
    const auto read_leaves_pal_data = [&name] {
        std::uint8_t pal_data[1024];
        FillBefore(pal_data);
        std::uint8_t before[1024];
        std::copy(std::begin(pal_data), std::end(pal_data), before);
        ReadPaletteFile(name, pal_data);
        return std::equal(std::begin(pal_data), std::end(pal_data), before);
    };
    // Root reads any file: the read is made as an ordinary user.
    const std::optional<bool> as_user = velmorin_test::RunAsOrdinaryUser(read_leaves_pal_data);
    ASSERT_TRUE(as_user.has_value()) << "could not run as an ordinary user";
    EXPECT_TRUE(*as_user);
}

// ---------------------------------------------------------------- AssignPalette and painting

TEST_F(XImage3Test, AssignPaletteCopiesPalDataAndDropsTheFourthByte) {
    ScratchDir dir;
    ReadPaletteFile(dir.File("ramp.pal", RampPalette()), xmg->PalData);
    const int palettes = platform::LivePaletteCount();
    const platform::HPALETTE old_palette = xmg->Bmp[1]->Palette();
    xmg->AssignPalette(1);
    EXPECT_EQ(platform::LivePaletteCount(), palettes) << "the old palette was not released";
    EXPECT_NE(xmg->Bmp[1]->Palette(), old_palette);
    platform::PALETTEENTRY entries[256];
    ASSERT_EQ(platform::GetPaletteEntries(xmg->Bmp[1]->Palette(), 0, 256, entries), 256);
    const platform::LOGPALETTE* record = xmg->GetLogPal(1);
    EXPECT_EQ(record->palVersion, 0x300);
    EXPECT_EQ(record->palNumEntries, 256);
    for (int n = 0; n < 256; ++n) {
        for (const platform::PALETTEENTRY& e : {record->palPalEntry[n], entries[n]}) {
            ASSERT_EQ(e.peRed, n);
            ASSERT_EQ(e.peGreen, 255 - n);
            ASSERT_EQ(e.peBlue, 0);
            ASSERT_EQ(e.peFlags, 0);
        }
    }
    // The other bitmaps keep theirs.
    EXPECT_EQ(xmg->Bmp[0]->ColorTable()[200], qRgb(0, 0, 0));
}

TEST_F(XImage3Test, DrawingThroughTheRowTableAndPaintingShowsThePaletteColoursOnTheControl) {
    ScratchDir dir;
    std::vector<std::uint8_t> bytes(1024, 0);
    // Index k: red 10k, green 255 - 10k, blue 7k, for the indices used below.
    for (int k = 0; k < 20; ++k) {
        bytes[4 * k] = static_cast<std::uint8_t>(10 * k);
        bytes[4 * k + 1] = static_cast<std::uint8_t>(255 - 10 * k);
        bytes[4 * k + 2] = static_cast<std::uint8_t>(7 * k);
        bytes[4 * k + 3] = 0xFF;
    }
    ReadPaletteFile(dir.File("colours.pal", bytes), xmg->PalData);
    xmg->SetHeight(400);
    xmg->SetWidth(400);
    Prepare(0, 400, 400);

    // Row-table entry y holds index y / 20 (1 to 19 upward), with one pixel of
    // index 0 at x = y.
    std::uint8_t* const* rows = xmg->Rows[0];
    for (int y = 0; y < 400; ++y) {
        std::fill(rows[y], rows[y] + 400, static_cast<std::uint8_t>(y / 20));
        rows[y][y] = 0;
    }
    xmg->Canvas()->Draw(0, 0, xmg->Bmp[0]);
    form->Show();
    const QImage shown = xmg->Widget()->grab().toImage();
    ASSERT_EQ(shown.size(), QSize(400, 400));
    for (int y = 0; y < 400; y += 7) {
        const int k = y / 20;
        const int screen_y = 399 - y;  // entry 0 is the bottom row on the screen
        ASSERT_EQ(shown.pixel(y == 0 ? 1 : 0, screen_y), qRgb(10 * k, 255 - 10 * k, 7 * k))
            << "entry " << y;
        ASSERT_EQ(shown.pixel(y, screen_y), qRgb(0, 255, 0)) << "entry " << y;
    }

    // A new palette read with no AssignPalette changes nothing on the screen.
    xmg->PaletteDialogScript = [&dir](platform::TOpenDialog& d) {
        d.SetFileName(dir.File("other.pal", std::vector<std::uint8_t>(1024, 0x80)));
        return true;
    };
    xmg->LoadPalette();
    xmg->Canvas()->Draw(0, 0, xmg->Bmp[0]);
    EXPECT_EQ(xmg->Widget()->grab().toImage().pixel(0, 0), qRgb(190, 65, 133));
    form->Hide();
}

// ---------------------------------------------------------------- LoadPalette

TEST_F(XImage3Test, LoadPaletteProposesColor1ThenTheLastChoiceAndReadsTheChosenFile) {
    ScratchDir dir;
    const std::string chosen = dir.File("ramp.pal", RampPalette());
    std::vector<std::string> proposed;
    int dialogs_alive = 0;
    xmg->PaletteDialogScript = [&](platform::TOpenDialog& d) {
        EXPECT_EQ(d.Title(), "Open Palette File");
        EXPECT_EQ(d.Filter(), "Palette files (*.pal)|*.PAL");
        EXPECT_EQ(d.Owner(), xmg);
        dialogs_alive = xmg->ComponentCount();
        proposed.push_back(d.FileName());
        d.SetFileName(chosen);
        return true;
    };
    xmg->LoadPalette();
    EXPECT_EQ(xmg->GetPalFile(), chosen);
    EXPECT_EQ(xmg->PalData[4 * 200], 200);
    EXPECT_EQ(xmg->PalData[4 * 200 + 1], 55);
    EXPECT_EQ(xmg->PalData[4 * 200 + 3], 99);  // stored as read; AssignPalette drops it
    EXPECT_EQ(xmg->Bmp[0]->ColorTable()[200], qRgb(0, 0, 0)) << "no bitmap changes";

    xmg->LoadPalette();
    EXPECT_EQ(proposed, (std::vector<std::string>{"color1.pal", chosen}));
    EXPECT_EQ(dialogs_alive, 1);
    EXPECT_EQ(xmg->ComponentCount(), 0) << "the dialog outlived LoadPalette";
}

TEST_F(XImage3Test, ACancelledDialogChangesNothing) {
    ScratchDir dir;
    ReadPaletteFile(dir.File("ramp.pal", RampPalette()), xmg->PalData);
    Prepare(0, 8, 2);
    std::array<std::uint8_t, 1024> before;
    std::copy(std::begin(xmg->PalData), std::end(xmg->PalData), before.begin());
    const platform::HPALETTE palette = xmg->Bmp[0]->Palette();

    xmg->PaletteDialogScript = [&dir](platform::TOpenDialog& d) {
        d.SetFileName(dir.File("other.pal", std::vector<std::uint8_t>(1024, 1)));
        return false;  // the user typed a name, then cancelled
    };
    xmg->LoadPalette();
    EXPECT_EQ(xmg->GetPalFile(), "");
    EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(xmg->PalData)));
    EXPECT_EQ(xmg->Bmp[0]->Palette(), palette);
    EXPECT_EQ(xmg->Bmp[0]->ColorTable()[3], qRgb(3, 252, 0));
}

TEST_F(XImage3Test, AChosenFileThatCannotBeReadStillBecomesPalFile) {
    ScratchDir dir;
    const std::string missing = dir.Path("gone.pal").string();
    FillBefore(xmg->PalData);
    std::array<std::uint8_t, 1024> before;
    std::copy(std::begin(xmg->PalData), std::end(xmg->PalData), before.begin());
    xmg->PaletteDialogScript = [&missing](platform::TOpenDialog& d) {
        d.SetFileName(missing);
        return true;
    };
    xmg->LoadPalette();
    EXPECT_EQ(xmg->GetPalFile(), missing);
    EXPECT_TRUE(std::equal(before.begin(), before.end(), std::begin(xmg->PalData)));
}

// ---------------------------------------------------------------- SetFontAngle

// Bounding box of the pixels that are not white.
QRect Ink(const QImage& image) {
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixel(x, y) != qRgb(255, 255, 255)) box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

TEST_F(XImage3Test, SetFontAngle900MakesTextRunUpwardWithFaceHeightAndWeightKept) {
    // Two canvases start with the same font, with settings SetFontAngle must keep.
    LOGFONT start;
    start.lfHeight = -20;
    start.lfWeight = platform::FW_BOLD;
    start.lfClipPrecision = 2;
    start.lfQuality = 3;
    start.lfPitchAndFamily = 0x22;
    std::strcpy(start.lfFaceName, "DejaVu Sans");
    auto* level = new platform::TImage(form);
    for (platform::TImage* image : {static_cast<platform::TImage*>(xmg), level}) {
        image->SetBounds(0, 0, 300, 300);
        image->Canvas()->Font()->SetHandle(platform::CreateFontIndirect(&start));
    }
    const int fonts = platform::LiveFontCount();

    level->Canvas()->TextOut(100, 150, "MMMMMM");
    const QRect across = Ink(level->Canvas()->Image());
    ASSERT_FALSE(across.isEmpty());
    EXPECT_GT(across.width(), 2 * across.height()) << "text at angle 0 runs across";
    EXPECT_GE(across.left(), 100);
    EXPECT_GE(across.top(), 150);

    TCanvas* canvas = xmg->Canvas();
    TXImage3::SetFontAngle(canvas, 900);
    EXPECT_EQ(platform::LiveFontCount(), fonts) << "the old font handle was not released";
    LOGFONT after;
    ASSERT_EQ(platform::GetObject(canvas->Font()->Handle(), sizeof after, &after),
              int{sizeof after});
    EXPECT_STREQ(after.lfFaceName, "DejaVu Sans");
    EXPECT_EQ(after.lfHeight, -20);
    EXPECT_EQ(after.lfWeight, platform::FW_BOLD);
    EXPECT_EQ(after.lfEscapement, 900);
    EXPECT_EQ(after.lfOrientation, 900);
    EXPECT_EQ(after.lfOutPrecision, platform::OUT_TT_ONLY_PRECIS);
    EXPECT_EQ(after.lfClipPrecision, 2);
    EXPECT_EQ(after.lfQuality, 3);
    EXPECT_EQ(after.lfPitchAndFamily, 0x22);
    EXPECT_EQ(canvas->Font()->Name(), "DejaVu Sans");
    EXPECT_EQ(canvas->Font()->Height(), -20);
    EXPECT_EQ(canvas->Font()->Style(), platform::fsBold);

    canvas->TextOut(100, 150, "MMMMMM");
    const QRect upward = Ink(canvas->Image());
    ASSERT_FALSE(upward.isEmpty());
    EXPECT_GT(upward.height(), 2 * upward.width()) << "text at 90 degrees runs up or down";
    EXPECT_LE(upward.bottom(), 150) << "it runs upward from its reference point";
    EXPECT_GE(upward.left(), 100) << "the tops of the letters face left";
    // Same face and size: the run is as long as the level one, the letters as tall.
    EXPECT_NEAR(upward.height(), across.width(), 2);
    EXPECT_NEAR(upward.width(), across.height(), 2);
}

TEST_F(XImage3Test, DestroyingTheComponentReleasesEveryBitmapAndPaletteOnce) {
    const int bitmaps = TBitmap::LiveCount();
    const int palettes = platform::LivePaletteCount();
    auto* other = new TXImage3(form);
    for (int i = 0; i < 3; ++i) {
        other->ResizeBmp(i, 40, 40);
        for (int round = 0; round < 4; ++round)
            other->AssignPalette(i);
        other->ResizeBmp(i, 40, 40);
    }
    EXPECT_EQ(TBitmap::LiveCount(), bitmaps + 3);
    EXPECT_EQ(platform::LivePaletteCount(), palettes + 3);
    delete other;
    EXPECT_EQ(TBitmap::LiveCount(), bitmaps);
    EXPECT_EQ(platform::LivePaletteCount(), palettes);
    EXPECT_EQ(form->ComponentCount(), 1);  // only xmg is left
}

}  // namespace
