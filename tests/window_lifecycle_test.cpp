// The program's whole life in one process, as main goes through it: the
// application object, Form1 from its stored layout with the palette read from
// app/data, the message loop with several runs from scroll bar changes and
// painting in between, the close that ends the loop, and the destruction of
// everything. Afterwards no bitmap, palette or font of the layer is alive, and
// in the sanitizer build LeakSanitizer finds nothing unreachable.
#include <QTimer>

#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "app/main_window.h"
#include "platform/gdi.h"
#include "platform/graphics.h"

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/lsan_interface.h>
#define VELMORIN_LEAK_CHECK 1
#endif

namespace {

using platform::Application;
using platform::TApplication;
using platform::TBitmap;

// The loop is left by the close; should the close not end it, this does.
constexpr int kWatchdogMs = 30000;

TEST(WindowLifecycle, StartsRunsClosesAndReleasesEverything) {
    ASSERT_EQ(::chdir(VELMORIN_DATA_DIR), 0) << "the window reads color3.pal from here";
    const int bitmaps = TBitmap::LiveCount();
    const int palettes = platform::LivePaletteCount();
    const int fonts = platform::LiveFontCount();

    std::vector<std::string> resistances;
    bool watchdog_fired = false;
    {
        int argc = 1;
        char name[] = "window_lifecycle_test";
        char* argv[] = {name, nullptr};
        TApplication application(argc, argv);
        Application->Initialize();
        Application->CreateForm(Form1);
        ASSERT_NE(Form1, nullptr);
        ASSERT_EQ(Application->MainForm(), Form1);
        EXPECT_NE(Form1->xmg->PalData[4 * 50 + 2], 0) << "color3.pal was not read";
        resistances.push_back(Form1->Edit1->Text());

        // Once the loop runs: move the thumb through the scroll bar, let the
        // window paint after each run, then close it as the user would.
        QTimer::singleShot(0, [&] {
            for (int position : {99, 50, 0, 100}) {
                Form1->ScrollBar1->SetPosition(position);
                resistances.push_back(Form1->Edit1->Text());
                Application->ProcessMessages();
            }
            Form1->Close();
        });
        QTimer::singleShot(kWatchdogMs, [&] {
            watchdog_fired = true;
            Application->Terminate();
        });
        Application->Run();
        EXPECT_FALSE(watchdog_fired) << "closing the window did not end the message loop";
        EXPECT_TRUE(Application->Terminated());
    }
    EXPECT_EQ(Application, nullptr);

    // Five runs: the start, then 99, 50, 0 and back to 100.
    ASSERT_EQ(resistances.size(), 5u);
    for (const std::string& r : resistances)
        EXPECT_FALSE(r.empty());
    EXPECT_NE(resistances[1], resistances[0]);
    EXPECT_NE(resistances[3], resistances[2]);
    EXPECT_EQ(resistances[4], resistances[0]);

    EXPECT_EQ(TBitmap::LiveCount(), bitmaps) << "bitmaps outlived the window";
    EXPECT_EQ(platform::LivePaletteCount(), palettes) << "palettes outlived the window";
    EXPECT_EQ(platform::LiveFontCount(), fonts) << "fonts outlived the window";
#ifdef VELMORIN_LEAK_CHECK
    EXPECT_EQ(__lsan_do_recoverable_leak_check(), 0) << "LeakSanitizer found leaks, see above";
#endif
}

}  // namespace
