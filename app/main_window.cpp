#include "app/main_window.h"

#include "exact/analysis.h"
#include "exact/palette_source.h"
#include "exact/picture.h"
#include "support/number_text.h"

using platform::Handler;
using platform::Ident;

TForm1* Form1 = nullptr;

namespace {

constexpr int kImageSize = velmorin::kPictureSize;

// The stored layout: the window's settings, then its controls in creation
// order. Positions and sizes are pixels of the client area at 96 pixels per
// inch.
const platform::TFormLayout kForm1Layout{
    {
        {"Left", 192},
        {"Top", 107},
        {"Width", 591},
        {"Height", 560},
        {"Caption", "Velmorin"},
        {"Color", Ident("clBtnFace")},
        {"Font.Charset", Ident("DEFAULT_CHARSET")},
        {"Font.Color", Ident("clWindowText")},
        {"Font.Height", -11},
        {"Font.Name", "MS Sans Serif"},
        {"Font.Style", Ident("")},
        {"Position", Ident("poDesktopCenter")},
        {"PixelsPerInch", 96},
        {"TextHeight", 13},
        {"OnCreate", Handler("FormCreate")},
    },
    {
        {"xmg", "TXImage3", {{"Left", 8}, {"Top", 8}, {"Width", 105}, {"Height", 105}}},
        {"Label1",
         "TLabel",
         {{"Left", 440},
          {"Top", 360},
          {"Width", 111},
          {"Height", 13},
          {"Caption", "Normalized Resistance:"}}},
        {"Label2",
         "TLabel",
         {{"Left", 8}, {"Top", 416}, {"Width", 69}, {"Height", 13}, {"Caption", "Numerical Grid"}}},
        {"Label3",
         "TLabel",
         {{"Left", 440},
          {"Top", 248},
          {"Width", 117},
          {"Height", 78},
          {"Caption",
           "Biased MR Sensor with\r\n"
           "fixed field at left and right\r\n"
           "edges of sensor.\r\n"
           "Variable media field \r\n"
           "enters at bottom of \r\n"
           "component."}}},
        {"Label4",
         "TLabel",
         {{"Left", 456}, {"Top", 184}, {"Width", 6}, {"Height", 13}, {"Caption", "0"}}},
        {"Label5",
         "TLabel",
         {{"Left", 456}, {"Top", 24}, {"Width", 20}, {"Height", 13}, {"Caption", "Max"}}},
        {"Label6",
         "TLabel",
         {{"Left", 472},
          {"Top", 104},
          {"Width", 83},
          {"Height", 16},
          {"Caption", "Media Field"},
          {"Font.Charset", Ident("DEFAULT_CHARSET")},
          {"Font.Color", Ident("clWindowText")},
          {"Font.Height", -13},
          {"Font.Name", "MS Sans Serif"},
          {"Font.Style", Ident("fsBold")},
          {"ParentFont", false}}},
        {"Button1",
         "TButton",
         {{"Left", 472},
          {"Top", 408},
          {"Width", 75},
          {"Height", 25},
          {"Caption", "&Test"},
          {"TabOrder", 2},
          {"TabStop", false},
          {"Visible", false},
          {"OnClick", Handler("Button1Click")}}},
        {"StringGrid1",
         "TStringGrid",
         {{"Left", 8},
          {"Top", 440},
          {"Width", 553},
          {"Height", 88},
          {"ColCount", 33},
          {"RowCount", 17},
          {"DefaultRowHeight", 18},
          {"TabOrder", 1},
          {"TabStop", false}}},
        {"ScrollBar1",
         "TScrollBar",
         {{"Left", 440},
          {"Top", 8},
          {"Width", 13},
          {"Height", 193},
          {"Kind", Ident("sbVertical")},
          {"LargeChange", 5},
          {"PageSize", 0},
          {"Position", 100},
          {"TabOrder", 0},
          {"OnChange", Handler("ScrollBar1Change")}}},
        {"Edit1",
         "TEdit",
         {{"Left", 440},
          {"Top", 384},
          {"Width", 121},
          {"Height", 21},
          {"TabOrder", 3},
          {"TabStop", false}}},
    },
};

}  // namespace

TForm1::TForm1(platform::TComponent* Owner) : TForm(Owner, kForm1Layout) {}

void TForm1::Publish(platform::TPublisher& published) {
    published.Field("xmg", xmg);
    published.Field("Button1", Button1);
    published.Field("StringGrid1", StringGrid1);
    published.Field("ScrollBar1", ScrollBar1);
    published.Field("Edit1", Edit1);
    published.Field("Label1", Label1);
    published.Field("Label2", Label2);
    published.Field("Label3", Label3);
    published.Field("Label4", Label4);
    published.Field("Label5", Label5);
    published.Field("Label6", Label6);
    published.Method("FormCreate", this, &TForm1::FormCreate);
    published.Method("Button1Click", this, &TForm1::Button1Click);
    published.Method("ScrollBar1Change", this, &TForm1::ScrollBar1Change);
}

void TForm1::FormCreate(platform::TObject* /*Sender*/) {
    xmg->SetHeight(kImageSize);
    xmg->SetWidth(kImageSize);
    for (int b = 0; b < 2; ++b) {
        xmg->Bmp[b]->SetHeight(kImageSize);
        xmg->Bmp[b]->SetWidth(kImageSize);
    }
    // The user's color3.pal in the working directory, else the installed one,
    // else the built-in palette. A short file leaves the unread bytes as they
    // were, without a message.
    const velmorin::PaletteSource palette = velmorin::ReadPalette(xmg->PalData);
    xmg->SetHint("Palette: " + velmorin::DescribePalette(palette));
    for (int b = 0; b < 2; ++b) {
        xmg->AssignPalette(b);
        xmg->ResizeBmp(b, kImageSize, kImageSize);
    }
    velmorin::ClearPicture(xmg->Rows[0]);
    velmorin::ClearPicture(xmg->Rows[1]);
    xmg->Canvas()->Draw(0, 0, xmg->Bmp[0]);
    Button1->Click();
}

void TForm1::Button1Click(platform::TObject* /*Sender*/) {
    velmorin::ClearPicture(xmg->Rows[0]);
    velmorin::ClearPicture(xmg->Rows[1]);

    const velmorin::TableTexts& reset = velmorin::ResetTableTexts();
    for (int row = 1; row < velmorin::kTableRows; ++row) {
        for (int col = 0; col < velmorin::kTableCols; ++col) {
            StringGrid1->SetCells(col, row, reset.At(col, row));
        }
    }
    for (int col = 1; col < velmorin::kTableCols; ++col) {
        StringGrid1->SetCells(col, 0, reset.At(col, 0));
    }

    const velmorin::Analysis run =
        velmorin::RunAnalysis(ScrollBar1->Position(), velmorin::DecimalSeparatorFromLocale());
    Edit1->SetText(run.resistance_text);
    for (int row = 1; row < velmorin::kTableRows; ++row) {
        for (int col = 1; col < velmorin::kTableCols; ++col) {
            StringGrid1->SetCells(col, row, run.table.At(col, row));
        }
    }

    velmorin::DrawFieldPicture(xmg->Rows[0], run.grid.Rows());
    xmg->Canvas()->Draw(0, 0, xmg->Bmp[0]);
}

void TForm1::ScrollBar1Change(platform::TObject* /*Sender*/) {
    Button1->Click();
}
