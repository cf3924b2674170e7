// Colours, fonts, 8-bit bitmaps and canvases.
//
// TBitmap is an 8-bit paletted picture: one colour index per byte, shown
// through the bitmap's own 256-entry palette. Its pixel rows lie in one block
// of memory, bottom row first: scan line 0 is the top row of the picture and
// lies last in the block, and ScanLine(height - 1 - r) = block + r * stride,
// the stride being the width rounded up to a multiple of 4 bytes. A block
// row table built from the scan lines bottom-up therefore has equally spaced
// entries, and the whole picture is stride * height bytes from the bottom row
// on. A new size may move the block (pixels that remain inside the picture
// keep their colour index; new pixels are 0); a new palette does not.
//
// A bitmap owns the palette handle it is given and releases the one it held
// before. Without a palette it shows index i as grey level i.
//
// TCanvas draws into a 32-bit image: a bitmap at a position (converted
// through the bitmap's palette, clipped to the image), and text in its font,
// turned counter-clockwise by the font's escapement.
#pragma once

#include <QFont>
#include <QImage>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/classes.h"
#include "platform/gdi.h"

namespace platform {

// A colour: 0x00BBGGRR for a plain colour, or one of the system colours below
// (high byte 0xFF), which follow the desktop's colour scheme.
using TColor = std::uint32_t;
constexpr TColor RGB(std::uint8_t r, std::uint8_t g, std::uint8_t b) {
    return r | (static_cast<TColor>(g) << 8) | (static_cast<TColor>(b) << 16);
}
inline constexpr TColor clBlack = RGB(0, 0, 0);
inline constexpr TColor clWhite = RGB(255, 255, 255);
inline constexpr TColor clBtnFace = 0xFF000001;
inline constexpr TColor clWindowText = 0xFF000002;
inline constexpr TColor clWindow = 0xFF000003;
inline constexpr TColor clBtnText = 0xFF000004;

// The colour named by an identifier such as "clBtnFace"; EReadError if unknown.
TColor ColorFromIdent(std::string_view ident);
QColor QColorFromColor(TColor color);

enum TFontStyle : unsigned { fsBold = 1, fsItalic = 2, fsUnderline = 4, fsStrikeOut = 8 };
using TFontStyles = unsigned;  // a set of TFontStyle bits

// The styles named by a list such as "fsBold,fsItalic" ("" for none);
// EReadError for a name that is not a style.
TFontStyles FontStylesFromIdent(std::string_view ident);

// A font: name, pixel height (negative: em height), style and colour, and a
// handle describing it. The handle is made from the other properties when it
// is first read; a handle that is given to the font replaces the properties
// (name, height, style) with those of its record and keeps its escapement.
// The font owns its handle and releases the old one when it gets a new one or
// when a property changes. Where the named face is not installed, the nearest
// sans-serif face is shown at the same pixel height.
class TFont : public TObject {
  public:
    std::string_view ClassName() const override { return "TFont"; }

    TFont();
    ~TFont() override;
    TFont(const TFont&) = delete;
    TFont& operator=(const TFont&) = delete;

    const std::string& Name() const { return name_; }
    void SetName(const std::string& name);
    int Height() const { return height_; }
    void SetHeight(int height);
    int Size() const;  // points at 96 pixels per inch
    void SetSize(int points);
    TFontStyles Style() const { return style_; }
    void SetStyle(TFontStyles style);
    TColor Color() const { return color_; }
    void SetColor(TColor color);
    std::uint8_t Charset() const { return charset_; }
    void SetCharset(std::uint8_t charset);

    HFONT Handle();
    void SetHandle(HFONT handle);  // the font owns the handle from now on

    // Copies the other font's properties and its escapement.
    void Assign(const TFont& other);

    // Below "Font." in a layout: Name, Height, Size, Style, Color, Charset.
    static const TPropertyTable kProperties;
    const TPropertyTable& Properties() const override { return kProperties; }

    // The record the font draws with: its handle's, or one made from the
    // properties.
    LOGFONT Record() const;
    // The Qt font it draws with, after falling back to an installed face.
    QFont Resolved() const;

    std::function<void()> OnChange;

  private:
    void Changed();
    void ReleaseHandle();

    std::string name_ = "MS Sans Serif";
    int height_ = -11;
    TFontStyles style_ = 0;
    TColor color_ = clWindowText;
    std::uint8_t charset_ = DEFAULT_CHARSET;
    HFONT handle_ = nullptr;
};

// The Qt font for a logical font record: its face where installed, else the
// nearest sans-serif face; the pixel height of the record.
QFont QFontFromRecord(const LOGFONT& record);

enum TPixelFormat { pf8bit };

class TBitmap : public TObject {
  public:
    std::string_view ClassName() const override { return "TBitmap"; }

    TBitmap();
    ~TBitmap() override;
    TBitmap(const TBitmap&) = delete;
    TBitmap& operator=(const TBitmap&) = delete;

    TPixelFormat PixelFormat() const { return pf8bit; }
    void SetPixelFormat(TPixelFormat /*format*/) {}  // 8 bits per pixel is the one format

    int Width() const { return width_; }
    int Height() const { return height_; }
    // EInvalidGraphic for a negative size or one too big to address; a
    // refused size changes nothing.
    static void CheckSize(std::int64_t width, std::int64_t height);
    void SetWidth(int width);
    void SetHeight(int height);
    void SetSize(int width, int height);
    int Stride() const { return stride_; }

    // Scan line 0 is the top row. EInvalidGraphic for a row outside the bitmap.
    std::uint8_t* ScanLine(int row);
    const std::uint8_t* ScanLine(int row) const;

    HPALETTE Palette() const { return palette_; }
    // Takes ownership of the handle and releases the one held before (giving
    // the same handle again changes nothing).
    void SetPalette(HPALETTE palette);

    // Colour of each index as the bitmap shows it (0xFFRRGGBB).
    const QRgb* ColorTable() const { return colors_; }

    static int LiveCount();

  private:
    void Reallocate(int width, int height);
    void UpdateColorTable();

    int width_ = 0;
    int height_ = 0;
    int stride_ = 0;
    std::unique_ptr<std::uint8_t[]> block_;
    HPALETTE palette_ = nullptr;
    QRgb colors_[256];
};

// Draws into a 32-bit (RGB32) image owned by someone else (an image control's
// picture). Every change is reported through OnChange with the rectangle it
// touched.
class TCanvas : public TObject {
  public:
    std::string_view ClassName() const override { return "TCanvas"; }

    explicit TCanvas(QImage* target);

    TFont* Font() { return &font_; }
    int Width() const { return target_->width(); }
    int Height() const { return target_->height(); }

    // Copies the bitmap with its top-left corner at (x, y), each pixel in the
    // colour of its index in the bitmap's palette; the parts outside the
    // canvas are left out. Drawn again at the same place with the same size
    // and colours, and nothing else drawn on the canvas in between, only the
    // pixels whose index changed are converted, and OnChange names the
    // rectangle around them (nothing at all when none changed).
    void Draw(int x, int y, const TBitmap* bitmap);
    // Text in the font's colour, its reference point the top-left corner of
    // the first character cell at (x, y), turned by the font's escapement.
    void TextOut(int x, int y, const std::string& text);
    // The colour at (x, y), or -1 (all bits set) outside the canvas.
    TColor Pixel(int x, int y) const;

    const QImage& Image() const { return *target_; }

    std::function<void(const QRect&)> OnChange;

  private:
    // What the last Draw put on the canvas: where, in which colours, and the
    // indices of the part inside the canvas, row after row from the top.
    struct LastDraw {
        bool valid = false;
        int x = 0;
        int y = 0;
        int width = 0;
        int height = 0;
        qint64 target = 0;  // which image data it was drawn into
        QRgb colors[256];
        std::vector<std::uint8_t> indices;
    };

    QImage* target_;
    TFont font_;
    LastDraw last_;
};

}  // namespace platform
