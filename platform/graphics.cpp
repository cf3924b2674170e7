/*
 * Converts colours, logical font records and palette indices to Qt's terms and paints with them
 * into a QImage. Fonts travel as a record: TFont reads it from its handle or builds it from its
 * properties, and QFontFromRecord turns it into the QFont that text is drawn with. A bitmap keeps
 * its colour table ready, so drawing is a lookup per index. The canvas remembers the indices it
 * last drew and compares a repeated draw with them; other painting through the canvas has to drop
 * that memory first. Font and canvas changes go out through OnChange after the new state is in
 * place.
 */
#include "platform/graphics.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPainter>
#include <QPalette>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>

namespace platform {

namespace {

// A plain int without a lock, so the count holds only while bitmaps are created and destroyed on
// one thread.
int g_live_bitmaps = 0;

// The face fontconfig (or the platform) picks for the generic sans-serif
// family; asked once, fonts do not come and go while the program runs.
const QString& NearestSansSerif() {
    // Runs on the first call, not at program start, because Qt's font classes need the application
    // object to exist.
    static const QString family = [] {
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        return QFontInfo(probe).family();
    }();
    return family;
}

// The length is bounded because a name that fills the whole array has no terminating zero.
std::string FaceName(const LOGFONT& record) {
    return std::string(record.lfFaceName, strnlen(record.lfFaceName, LF_FACESIZE));
}

constexpr TIdentValue<TColor> kColorNames[] = {
    {"clBlack", clBlack},           {"clWhite", clWhite},   {"clBtnFace", clBtnFace},
    {"clWindowText", clWindowText}, {"clWindow", clWindow}, {"clBtnText", clBtnText},
};

constexpr TIdentValue<TFontStyles> kFontStyleNames[] = {
    {"fsBold", fsBold},
    {"fsItalic", fsItalic},
    {"fsUnderline", fsUnderline},
    {"fsStrikeOut", fsStrikeOut},
};

constexpr TIdentValue<std::uint8_t> kCharsetNames[] = {
    {"DEFAULT_CHARSET", DEFAULT_CHARSET},
};

}  // namespace

TColor ColorFromIdent(std::string_view ident) {
    return FromIdentIn<kColorNames>(ident);
}

// Takes one name per pass and ORs its bit in: "fsBold,fsItalic" gives 1, then 2, so 3. Names are
// passed on as they stand, with any blanks around the comma. A trailing comma is accepted, since
// the empty rest ends the loop.
TFontStyles FontStylesFromIdent(std::string_view ident) {
    TFontStyles styles = 0;
    while (!ident.empty()) {
        const auto comma = ident.find(',');
        styles |= FromIdentIn<kFontStyleNames>(ident.substr(0, comma));
        ident = comma == std::string_view::npos ? std::string_view() : ident.substr(comma + 1);
    }
    return styles;
}

QColor QColorFromColor(TColor color) {
    // A high byte of 0xFF marks a system colour, looked up at each call so that it follows the
    // current palette. One that the switch does not list is shown as the window background.
    if ((color >> 24) == 0xFF) {
        const QPalette palette = qGuiApp != nullptr ? QGuiApplication::palette() : QPalette();
        switch (color) {
            case clBtnFace:
                return palette.color(QPalette::Window);
            case clWindowText:
                return palette.color(QPalette::WindowText);
            case clWindow:
                return palette.color(QPalette::Base);
            case clBtnText:
                return palette.color(QPalette::ButtonText);
            default:
                return palette.color(QPalette::Window);
        }
    }
    // Red is the lowest byte: 0x00FF8000 becomes red 0, green 128, blue 255.
    return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

// The record's escapement is not carried over, as a QFont has no rotation; TextOut turns the
// painter instead.
QFont QFontFromRecord(const LOGFONT& record) {
    const QString face = QString::fromStdString(FaceName(record));
    QFont font;
    if (!face.isEmpty() && QFontDatabase::hasFamily(face)) {
        font.setFamily(face);
    } else {
        font.setFamily(NearestSansSerif());
    }
    font.setStyleHint(QFont::SansSerif);
    // Stays in force for a height of 0, which asks for no particular size.
    int pixels = 11;
    if (record.lfHeight < 0) {
        // Widened before negating, because the smallest int has no positive counterpart. The plain
        // negation runs only for values already known to be in range.
        pixels = -static_cast<std::int64_t>(record.lfHeight) > 4096 ? 4096 : -record.lfHeight;
    } else if (record.lfHeight > 0) {
        // The cell height includes the internal leading: scale it to the em.
        QFont probe = font;
        probe.setPixelSize(100);
        const QFontMetricsF metrics(probe);
        const double cell = metrics.ascent() + metrics.descent();
        // Measured at 100 pixels, the cell gives the ratio: if ascent plus descent is 120, a cell
        // height of 24 becomes an em of 20. A cell of 0 falls back to 100, which leaves the height
        // unscaled.
        const double em = std::min(record.lfHeight, 4096) * 100.0 / (cell > 0 ? cell : 100.0);
        // QFont refuses a pixel size below 1, which a tiny cell height could round to.
        pixels = std::max(1, static_cast<int>(std::lround(em)));
    }
    font.setPixelSize(pixels);
    const int weight = record.lfWeight == 0 ? FW_NORMAL : std::clamp(record.lfWeight, 1, 1000);
    font.setWeight(static_cast<QFont::Weight>(weight));
    font.setItalic(record.lfItalic != 0);
    font.setUnderline(record.lfUnderline != 0);
    font.setStrikeOut(record.lfStrikeOut != 0);
    return font;
}

// ---------------------------------------------------------------- TFont

namespace {

// The entries are setters, so a value from a layout releases the handle and notifies just as one
// set in code does. Height and Size both end in the same field; the later one wins.
constexpr TPropertyInfo kFontProperties[] = {
    Property<&TFont::SetName>("Name"),
    Property<&TFont::SetHeight>("Height"),
    Property<&TFont::SetSize>("Size"),
    IdentProperty<&TFont::SetStyle, FontStylesFromIdent>("Style"),
    IdentProperty<&TFont::SetColor, ColorFromIdent>("Color"),
    IdentProperty<&TFont::SetCharset, FromIdentIn<kCharsetNames>>("Charset"),
};

}  // namespace

constinit const TPropertyTable TFont::kProperties{nullptr, kFontProperties};

TFont::TFont() = default;

TFont::~TFont() {
    ReleaseHandle();
}

// Record prefers the handle to the properties, so a setter whose value is part of the record has
// to release it or the change would not show. An escapement held only by the handle is lost with
// it. The release comes before Changed so that a listener already sees the new font.
void TFont::SetName(const std::string& name) {
    if (name == name_) return;
    name_ = name.substr(0, LF_FACESIZE - 1);
    ReleaseHandle();
    Changed();
}

void TFont::SetHeight(int height) {
    if (height == height_) return;
    height_ = height;
    ReleaseHandle();
    Changed();
}

// The default height of -11 gives 8.25, so 8 points; SetSize(8) computes 10.67 and stores -11
// again. A positive cell height comes out as a negative size.
int TFont::Size() const {
    return static_cast<int>(std::lround(-height_ * 72.0 / 96.0));
}

void TFont::SetSize(int points) {
    SetHeight(-static_cast<int>(std::lround(points * 96.0 / 72.0)));
}

void TFont::SetStyle(TFontStyles style) {
    if (style == style_) return;
    style_ = style;
    ReleaseHandle();
    Changed();
}

// The colour is not part of the record, so the handle stays valid.
void TFont::SetColor(TColor color) {
    if (color == color_) return;
    color_ = color;
    Changed();
}

void TFont::SetCharset(std::uint8_t charset) {
    if (charset == charset_) return;
    charset_ = charset;
    ReleaseHandle();
    Changed();
}

LOGFONT TFont::Record() const {
    if (const LOGFONT* record = FontRecord(handle_)) return *record;
    LOGFONT record;
    record.lfHeight = height_;
    record.lfWeight = (style_ & fsBold) != 0 ? FW_BOLD : FW_NORMAL;
    record.lfItalic = (style_ & fsItalic) != 0;
    record.lfUnderline = (style_ & fsUnderline) != 0;
    record.lfStrikeOut = (style_ & fsStrikeOut) != 0;
    record.lfCharSet = charset_;
    record.lfOutPrecision = OUT_DEFAULT_PRECIS;
    std::strncpy(record.lfFaceName, name_.c_str(), LF_FACESIZE - 1);
    return record;
}

// The handle is lent, not given: the next change of name, height, style or charset deletes it.
HFONT TFont::Handle() {
    if (handle_ == nullptr) {
        const LOGFONT record = Record();
        handle_ = CreateFontIndirect(&record);
    }
    return handle_;
}

void TFont::SetHandle(HFONT handle) {
    // Without this test, giving the font its own handle would delete it and then keep the dead
    // value.
    if (handle == handle_) return;
    ReleaseHandle();
    handle_ = handle;
    if (const LOGFONT* record = FontRecord(handle_)) {
        name_ = FaceName(*record);
        height_ = record->lfHeight;
        // Style knows only bold or not: a weight below FW_BOLD reads as plain, though the handle
        // keeps the exact weight for drawing.
        style_ = (record->lfWeight >= FW_BOLD ? fsBold : 0u) | (record->lfItalic ? fsItalic : 0u) |
                 (record->lfUnderline ? fsUnderline : 0u) |
                 (record->lfStrikeOut ? fsStrikeOut : 0u);
        charset_ = record->lfCharSet;
    }
    Changed();
}

void TFont::Assign(const TFont& other) {
    // Assigning a font to itself would otherwise release the handle that is about to be copied.
    if (&other == this) return;
    ReleaseHandle();
    name_ = other.name_;
    height_ = other.height_;
    style_ = other.style_;
    color_ = other.color_;
    charset_ = other.charset_;
    // A new handle is made from the other's record, since two fonts sharing one would both delete
    // it. The copy keeps what the properties cannot hold, such as escapement and exact weight.
    if (other.handle_ != nullptr) {
        const LOGFONT record = other.Record();
        handle_ = CreateFontIndirect(&record);
    }
    Changed();
}

QFont TFont::Resolved() const {
    return QFontFromRecord(Record());
}

void TFont::Changed() {
    if (OnChange) OnChange();
}

void TFont::ReleaseHandle() {
    if (handle_ != nullptr) DeleteObject(handle_);
    handle_ = nullptr;
}

// ---------------------------------------------------------------- TBitmap

TBitmap::TBitmap() {
    ++g_live_bitmaps;
    // Fills the grey levels at once, as the colour array has no initial values of its own.
    UpdateColorTable();
}

TBitmap::~TBitmap() {
    if (palette_ != nullptr) DeleteObject(palette_);
    --g_live_bitmaps;
}

int TBitmap::LiveCount() {
    return g_live_bitmaps;
}

void TBitmap::SetWidth(int width) {
    SetSize(width, height_);
}
void TBitmap::SetHeight(int height) {
    SetSize(width_, height);
}

void TBitmap::SetSize(int width, int height) {
    // An unchanged size keeps the block, so scan line pointers already taken remain valid.
    if (width == width_ && height == height_) return;
    Reallocate(width, height);
}

void TBitmap::CheckSize(std::int64_t width, std::int64_t height) {
    if (width < 0 || height < 0) {
        throw EInvalidGraphic("Invalid bitmap size " + std::to_string(width) + " x " +
                              std::to_string(height));
    }
    constexpr std::int64_t kMax = std::numeric_limits<std::int32_t>::max();
    // Rounds up to a multiple of 4: a width of 5 gives 8, and 8 stays 8.
    const std::int64_t stride = (width + 3) & ~std::int64_t{3};
    // The sides are tested first, so the product is formed only from values whose result fits in
    // 64 bits.
    if (width > kMax || height > kMax || stride * height > kMax) {
        throw EInvalidGraphic("Bitmap too large: " + std::to_string(width) + " x " +
                              std::to_string(height));
    }
}

// The check and the allocation, which can throw, come before any member changes, so a failure
// leaves the bitmap as it was.
void TBitmap::Reallocate(int width, int height) {
    CheckSize(width, height);
    const std::int64_t stride = (static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
    const std::int64_t bytes = stride * height;
    // make_unique zeroes the array, which is what gives new pixels index 0. An empty picture has
    // no block at all.
    auto block = bytes > 0 ? std::make_unique<std::uint8_t[]>(bytes) : nullptr;
    // Keep the pixels that stay inside, anchored at the top-left corner.
    const int rows = std::min(height, height_);
    const int cols = std::min(width, width_);
    for (int y = 0; y < rows && cols > 0; ++y) {
        // Rows are counted from the bottom of each block, so a kept row changes place: growing
        // from height 2 to 3 moves the top row from block row 1 to 2. The test on cols keeps
        // memcpy away from null blocks.
        std::memcpy(block.get() + (height - 1 - y) * stride,
                    block_.get() + static_cast<std::int64_t>(height_ - 1 - y) * stride_, cols);
    }
    block_ = std::move(block);
    width_ = width;
    height_ = height;
    stride_ = static_cast<int>(stride);
}

std::uint8_t* TBitmap::ScanLine(int row) {
    return const_cast<std::uint8_t*>(std::as_const(*this).ScanLine(row));
}

const std::uint8_t* TBitmap::ScanLine(int row) const {
    if (row < 0 || row >= height_) {
        throw EInvalidGraphic("Scan line index " + std::to_string(row) + " out of range");
    }
    return block_.get() + static_cast<std::int64_t>(height_ - 1 - row) * stride_;
}

void TBitmap::SetPalette(HPALETTE palette) {
    if (palette == palette_) return;
    if (palette_ != nullptr) DeleteObject(palette_);
    palette_ = palette;
    UpdateColorTable();
}

// Copies the colours out of the palette, so drawing need not ask for them again; it runs at
// construction and when another handle is set. Indices past the end of a short palette show black.
void TBitmap::UpdateColorTable() {
    PALETTEENTRY entries[256];
    const int n = GetPaletteEntries(palette_, 0, 256, entries);
    if (palette_ == nullptr) {
        for (int i = 0; i < 256; ++i)
            colors_[i] = qRgb(i, i, i);
        return;
    }
    for (int i = 0; i < 256; ++i) {
        colors_[i] =
            i < n ? qRgb(entries[i].peRed, entries[i].peGreen, entries[i].peBlue) : qRgb(0, 0, 0);
    }
}

// ---------------------------------------------------------------- TCanvas

TCanvas::TCanvas(QImage* target) : target_(target) {}

namespace {

// The first and one past the last position where two runs of bytes differ;
// {n, n} where they do not.
std::pair<int, int> Differing(const std::uint8_t* a, const std::uint8_t* b, int n) {
    // Equal runs leave here, so the byte loops below need no bounds: a differing byte is sure to
    // stop them.
    if (std::memcmp(a, b, static_cast<std::size_t>(n)) == 0) return {n, n};
    int first = 0;
    // Whole groups of 8 are skipped before single bytes. With n = 20 and differences at 9 and 12,
    // first goes to 8, then 9; last comes down from 20 to 13, giving {9, 13}.
    while (first + 8 <= n && std::memcmp(a + first, b + first, 8) == 0)
        first += 8;
    while (a[first] == b[first])
        ++first;
    int last = n;
    while (last - 8 >= first && std::memcmp(a + last - 8, b + last - 8, 8) == 0)
        last -= 8;
    while (a[last - 1] == b[last - 1])
        --last;
    return {first, last};
}

}  // namespace

void TCanvas::Draw(int x, int y, const TBitmap* bitmap) {
    if (bitmap == nullptr || target_->isNull()) return;
    // The loop below writes QRgb values straight into memory, so the format must match. Conversion
    // makes new image data, which the remembered draw does not describe.
    if (target_->format() != QImage::Format_RGB32) {
        *target_ = target_->convertToFormat(QImage::Format_RGB32);
        last_.valid = false;
    }
    // Clips in 64 bits, since x plus the width may exceed an int. At x = -10, a bitmap 50 wide on
    // a canvas 100 wide covers columns 0 to 40, the end excluded.
    const std::int64_t x0 = std::max<std::int64_t>(x, 0);
    const std::int64_t y0 = std::max<std::int64_t>(y, 0);
    const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{x} + bitmap->Width(), Width());
    const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{y} + bitmap->Height(), Height());
    if (x0 >= x1 || y0 >= y1) return;
    const QRgb* colors = bitmap->ColorTable();
    // The image data's serial number, not the detach count below it.
    const qint64 target = target_->cacheKey() >> 32;
    // The same image data also means the same canvas size, hence the same clipping, so the stored
    // indices line up row for row.
    const bool again = last_.valid && last_.x == x && last_.y == y &&
                       last_.width == bitmap->Width() && last_.height == bitmap->Height() &&
                       last_.target == target &&
                       std::memcmp(last_.colors, colors, sizeof last_.colors) == 0;
    const int n = static_cast<int>(x1 - x0);
    if (!again) {
        // Stays false while the record is being rewritten, so if the resize throws, a half-filled
        // record is not taken for a match.
        last_.valid = false;
        last_.x = x;
        last_.y = y;
        last_.width = bitmap->Width();
        last_.height = bitmap->Height();
        std::memcpy(last_.colors, colors, sizeof last_.colors);
        last_.indices.resize(static_cast<std::size_t>(n) * static_cast<std::size_t>(y1 - y0));
    }
    uchar* bits = target_->bits();
    const qsizetype line = target_->bytesPerLine();
    // These bounds start inside out; the first changed row sets all four, and if none changed, top
    // stays at or above bottom and no notice is sent.
    int left = n, right = 0;
    std::int64_t top = y1, bottom = y0;
    for (std::int64_t row = y0; row < y1; ++row) {
        // Skips the rows and columns cut off at the top and left: with x = -10, reading starts at
        // column 10.
        const std::uint8_t* from = bitmap->ScanLine(static_cast<int>(row - y)) + (x0 - x);
        std::uint8_t* shown = last_.indices.data() + (row - y0) * n;
        // On a fresh draw the stored indices mean nothing yet, so the full row is converted.
        auto [first, last] = again ? Differing(from, shown, n) : std::pair{0, n};
        if (first == last) continue;
        QRgb* to = reinterpret_cast<QRgb*>(bits + row * line) + x0;
        for (int i = first; i < last; ++i)
            to[i] = colors[from[i]];
        std::memcpy(shown + first, from + first, static_cast<std::size_t>(last - first));
        left = std::min(left, first);
        right = std::max(right, last);
        top = std::min(top, row);
        bottom = std::max(bottom, row + 1);
    }
    // Read again because bits() may have detached a shared image and given it a new number.
    last_.target = target_->cacheKey() >> 32;
    last_.valid = true;
    if (OnChange && top < bottom) {
        OnChange(QRect(static_cast<int>(x0) + left, static_cast<int>(top), right - left,
                       static_cast<int>(bottom - top)));
    }
}

void TCanvas::TextOut(int x, int y, const std::string& text) {
    if (target_->isNull()) return;
    last_.valid = false;  // the text may cover what a Draw left
    const LOGFONT record = font_.Record();
    const QFont font = QFontFromRecord(record);
    {
        // The painter lives in its own block so that it has finished with the image before
        // OnChange runs.
        QPainter painter(target_);
        painter.setFont(font);
        painter.setPen(QColorFromColor(font_.Color()));
        // Moving before turning makes (x, y) the pivot. Escapement counts tenths of a degree
        // counter-clockwise while Qt turns clockwise, so 900 becomes -90.
        painter.translate(x, y);
        painter.rotate(-record.lfEscapement / 10.0);
        // drawText places the baseline, so the text is lowered by the ascent to bring the top of
        // its cell to the origin.
        painter.drawText(QPointF(0, QFontMetricsF(font).ascent()), QString::fromStdString(text));
    }
    // Reports the whole image, with no attempt to work out the bounds of turned text.
    if (OnChange) OnChange(target_->rect());
}

// The result is a plain colour even where a system colour was drawn, because the image holds only
// the resolved value.
TColor TCanvas::Pixel(int x, int y) const {
    if (x < 0 || y < 0 || x >= Width() || y >= Height()) return ~TColor{0};
    const QRgb c = target_->pixel(x, y);
    return RGB(qRed(c), qGreen(c), qBlue(c));
}

}  // namespace platform
