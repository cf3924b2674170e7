// Painting a 400 x 400 bitmap of TXImage3 onto the control, offscreen: the
// conversion through the bitmap's palette into the control's picture (of
// every pixel, and of none when the same bitmap is drawn again), and the same
// followed by an immediate repaint of the control. Beside them, the
// same conversion done by Qt: the bitmap's rows wrapped as an Indexed8 image
// with the palette as its colour table and painted by QPainter, turned right
// side up by the painter or by a mirrored copy (the bitmap keeps its bottom
// row first), against TCanvas::Draw's table lookup into the same target.
#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPainter>

#include <cstdint>

#include "platform/forms.h"
#include "ximage3/ximage3.h"

namespace {

struct Window {
    Window() {
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
        app = new platform::TApplication(argc, argv);
        app->Initialize();
        form = new platform::TForm(nullptr);
        form->SetBounds(0, 0, 591, 560);
        xmg = new TXImage3(form);
        xmg->SetParent(form);
        xmg->SetBounds(8, 8, 400, 400);
        for (int n = 0; n < 256; ++n) {
            xmg->PalData[4 * n] = static_cast<std::uint8_t>(n);
            xmg->PalData[4 * n + 1] = static_cast<std::uint8_t>(255 - n);
            xmg->PalData[4 * n + 2] = static_cast<std::uint8_t>(n / 2);
        }
        xmg->ResizeBmp(0, 400, 400);
        xmg->AssignPalette(0);
        xmg->ResizeBmp(0, 400, 400);
        // Bitmap 1: the same pixels in other colours, so that drawing 0 and 1
        // by turns converts every pixel each time.
        for (int n = 0; n < 1024; ++n)
            xmg->PalData[n] = static_cast<std::uint8_t>(~xmg->PalData[n]);
        xmg->ResizeBmp(1, 400, 400);
        xmg->AssignPalette(1);
        xmg->ResizeBmp(1, 400, 400);
        for (int b = 0; b < 2; ++b) {
            for (int y = 0; y < 400; ++y) {
                for (int x = 0; x < 400; ++x)
                    xmg->Rows[b][y][x] = static_cast<std::uint8_t>(x ^ y);
            }
        }
        form->Show();
        platform::Application->ProcessMessages();
    }

    int argc = 1;
    char name[16] = "ximage3_bench";
    char* argv[2] = {name, nullptr};
    platform::TApplication* app;
    platform::TForm* form;
    TXImage3* xmg;
};

Window& TheWindow() {
    static Window* window = new Window;  // lives until the program ends
    return *window;
}

// Every pixel converted: bitmaps 0 and 1 by turns.
void BM_DrawBitmap400(benchmark::State& state) {
    Window& w = TheWindow();
    platform::TCanvas* canvas = w.xmg->Canvas();
    int b = 0;
    for (auto _ : state) {
        canvas->Draw(0, 0, w.xmg->Bmp[b ^= 1]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_DrawBitmap400)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The same bitmap again: its rows compared with the ones shown, none converted.
void BM_DrawBitmap400Unchanged(benchmark::State& state) {
    Window& w = TheWindow();
    platform::TCanvas* canvas = w.xmg->Canvas();
    for (auto _ : state) {
        canvas->Draw(0, 0, w.xmg->Bmp[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_DrawBitmap400Unchanged)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

void BM_DrawBitmap400AndRepaint(benchmark::State& state) {
    Window& w = TheWindow();
    platform::TCanvas* canvas = w.xmg->Canvas();
    int b = 0;
    for (auto _ : state) {
        canvas->Draw(0, 0, w.xmg->Bmp[b ^= 1]);
        w.xmg->Repaint();
    }
    state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK(BM_DrawBitmap400AndRepaint)
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

// The bitmap as Qt sees it: its block from the bottom row on, upside down.
QImage IndexedView(const platform::TBitmap* bitmap) {
    const int height = bitmap->Height();
    QImage view(bitmap->ScanLine(height - 1), bitmap->Width(), height, bitmap->Stride(),
                QImage::Format_Indexed8);
    view.setColorTable(QList<QRgb>(bitmap->ColorTable(), bitmap->ColorTable() + 256));
    return view;
}

enum class Way { kTableLookup, kPainterFlip, kMirroredCopy };

void BM_DrawBitmap400Into(benchmark::State& state, Way way) {
    Window& w = TheWindow();
    const platform::TBitmap* bitmap = w.xmg->Bmp[0];
    QImage target(400, 400, QImage::Format_RGB32);
    platform::TCanvas canvas(&target);
    int b = 0;
    for (auto _ : state) {
        switch (way) {
            case Way::kTableLookup:  // every pixel, as above
                canvas.Draw(0, 0, w.xmg->Bmp[b ^= 1]);
                break;
            case Way::kPainterFlip: {
                QPainter painter(&target);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.setTransform(QTransform(1, 0, 0, -1, 0, bitmap->Height()));
                painter.drawImage(0, 0, IndexedView(bitmap));
                break;
            }
            case Way::kMirroredCopy: {
                QPainter painter(&target);
                painter.setCompositionMode(QPainter::CompositionMode_Source);
                painter.drawImage(0, 0, IndexedView(bitmap).mirrored(false, true));
                break;
            }
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 400 * 400);
}
BENCHMARK_CAPTURE(BM_DrawBitmap400Into, TableLookup, Way::kTableLookup)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawBitmap400Into, QtIndexed8PainterFlip, Way::kPainterFlip)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);
BENCHMARK_CAPTURE(BM_DrawBitmap400Into, QtIndexed8MirroredCopy, Way::kMirroredCopy)
    ->UseRealTime()
    ->Unit(benchmark::kMicrosecond)
    ->Repetitions(10)
    ->ReportAggregatesOnly(true);

}  // namespace
