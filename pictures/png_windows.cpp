#include "pictures/picture.h"

#include "platform/windows_api.h"

#include <windows.h>
// GDI+ needs the COM declarations (IStream) before it.
#include <objidl.h>

#include <gdiplus.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

// The picture drawn with GDI+ onto a bitmap and encoded by GDI+'s own PNG
// encoder, in memory. Lines, boxes, dots and text are anti-aliased, the
// text in grey (never ClearType), so the PNG looks the same on any screen
// and close to the one Qt's painter draws on Linux.
namespace pictures {

namespace {

namespace gp = Gdiplus;

std::string StatusName(gp::Status status) {
    switch (status) {
    case gp::GenericError:
        return "a generic error";
    case gp::InvalidParameter:
        return "an invalid parameter";
    case gp::OutOfMemory:
        return "out of memory";
    case gp::ObjectBusy:
        return "an object busy";
    case gp::InsufficientBuffer:
        return "a buffer too small";
    case gp::NotImplemented:
        return "not implemented";
    case gp::Win32Error:
        return "a Win32 error";
    case gp::WrongState:
        return "a wrong state";
    case gp::Aborted:
        return "aborted";
    case gp::FileNotFound:
        return "a file not found";
    case gp::ValueOverflow:
        return "a value overflow";
    case gp::AccessDenied:
        return "access denied";
    case gp::UnknownImageFormat:
        return "an unknown image format";
    case gp::FontFamilyNotFound:
        return "a font family not found";
    case gp::FontStyleNotFound:
        return "a font style not found";
    case gp::NotTrueTypeFont:
        return "not a TrueType font";
    case gp::UnsupportedGdiplusVersion:
        return "an unsupported GDI+ version";
    case gp::GdiplusNotInitialized:
        return "GDI+ not started";
    case gp::PropertyNotFound:
        return "a property not found";
    case gp::PropertyNotSupported:
        return "a property not supported";
    default:
        return "status " + std::to_string(static_cast<int>(status));
    }
}

void Check(gp::Status status, const char *what) {
    if (status != gp::Ok) {
        throw std::runtime_error(std::string("the picture could not be drawn: ") + what +
                                 " failed with " + StatusName(status) + " (GDI+)");
    }
}

// GDI+ for the time of one picture. Every GDI+ object must be gone before
// it shuts down, so this is made before them and ends after them.
class GdiplusSession {
public:
    GdiplusSession() {
        const gp::GdiplusStartupInput input;
        Check(gp::GdiplusStartup(&token_, &input, nullptr), "starting GDI+");
    }
    ~GdiplusSession() { gp::GdiplusShutdown(token_); }
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;

private:
    ULONG_PTR token_ = 0;
};

// A GDI+ object, deleted with its kind's function.
template <typename T, auto deleter> struct Deleter {
    void operator()(T *object) const { deleter(object); }
};
template <typename T, auto deleter> using Owned = std::unique_ptr<T, Deleter<T, deleter>>;

void DeleteImage(gp::GpBitmap *bitmap) {
    gp::DllExports::GdipDisposeImage(bitmap);
}
void DeleteBrush(gp::GpSolidFill *brush) {
    gp::DllExports::GdipDeleteBrush(brush);
}
using Bitmap = Owned<gp::GpBitmap, DeleteImage>;
using Graphics = Owned<gp::GpGraphics, gp::DllExports::GdipDeleteGraphics>;
using Pen = Owned<gp::GpPen, gp::DllExports::GdipDeletePen>;
using Brush = Owned<gp::GpSolidFill, DeleteBrush>;
using FontFamily = Owned<gp::GpFontFamily, gp::DllExports::GdipDeleteFontFamily>;
using Font = Owned<gp::GpFont, gp::DllExports::GdipDeleteFont>;
using StringFormat = Owned<gp::GpStringFormat, gp::DllExports::GdipDeleteStringFormat>;

gp::ARGB ArgbOf(Colour colour) {
    return gp::Color::MakeARGB(colour.alpha, colour.red, colour.green, colour.blue);
}

gp::REAL Real(double value) {
    return static_cast<gp::REAL>(value);
}

Brush SolidBrush(Colour colour) {
    gp::GpSolidFill *brush = nullptr;
    Check(gp::DllExports::GdipCreateSolidFill(ArgbOf(colour), &brush), "making a brush");
    return Brush(brush);
}

// A pen as Qt's, with which the picture is drawn on Linux: square caps and
// bevelled joins.
Pen PenOf(Colour colour, double width) {
    gp::GpPen *made = nullptr;
    Check(gp::DllExports::GdipCreatePen1(ArgbOf(colour), Real(width), gp::UnitWorld, &made),
          "making a pen");
    Pen pen(made);
    Check(gp::DllExports::GdipSetPenLineCap197819(pen.get(), gp::LineCapSquare, gp::LineCapSquare,
                                                  gp::DashCapFlat),
          "setting a pen's caps");
    Check(gp::DllExports::GdipSetPenLineJoin(pen.get(), gp::LineJoinBevel),
          "setting a pen's joins");
    return pen;
}

FontFamily FamilyNamed(const wchar_t *name) {
    gp::GpFontFamily *family = nullptr;
    if (gp::DllExports::GdipCreateFontFamilyFromName(name, nullptr, &family) != gp::Ok) {
        return nullptr;
    }
    return FontFamily(family);
}

// The picture's family, or the first sans-serif face the system has. (The
// generic sans-serif family is asked for by name, not kept: GDI+ owns it.)
FontFamily PictureFontFamily() {
    static_assert(std::string_view(kPictureFontFamily) == "DejaVu Sans");
    for (const wchar_t *name : {L"DejaVu Sans", L"Arial", L"Segoe UI", L"Tahoma"}) {
        if (FontFamily family = FamilyNamed(name)) {
            return family;
        }
    }
    gp::GpFontFamily *generic = nullptr;
    WCHAR name[LF_FACESIZE] = {};
    if (gp::DllExports::GdipGetGenericFontFamilySansSerif(&generic) == gp::Ok &&
        gp::DllExports::GdipGetFamilyName(generic, name, LANG_NEUTRAL) == gp::Ok) {
        if (FontFamily family = FamilyNamed(name)) {
            return family;
        }
    }
    throw std::runtime_error("the picture could not be drawn: the system has no sans-serif font "
                             "(GDI+)");
}

// A copy of GDI+'s typographic format (no padding around the text, which
// the default format adds), on one line.
StringFormat TextFormat() {
    gp::GpStringFormat *typographic = nullptr;
    Check(gp::DllExports::GdipStringFormatGetGenericTypographic(&typographic),
          "getting the typographic text format");
    gp::GpStringFormat *copy = nullptr;
    Check(gp::DllExports::GdipCloneStringFormat(typographic, &copy), "copying a text format");
    StringFormat format(copy);
    INT flags = 0;
    Check(gp::DllExports::GdipGetStringFormatFlags(format.get(), &flags), "reading a text format");
    Check(gp::DllExports::GdipSetStringFormatFlags(format.get(),
                                                   flags | gp::StringFormatFlagsNoWrap |
                                                       gp::StringFormatFlagsMeasureTrailingSpaces),
          "setting a text format");
    return format;
}

class Painter {
public:
    explicit Painter(gp::GpGraphics *graphics)
        : graphics_(graphics), family_(PictureFontFamily()), format_(TextFormat()) {}

    void operator()(const Line &line) const {
        const Pen pen = PenOf(line.colour, line.width);
        Check(gp::DllExports::GdipDrawLine(graphics_, pen.get(), Real(line.from.x),
                                           Real(line.from.y), Real(line.to.x), Real(line.to.y)),
              "drawing a line");
    }

    void operator()(const Box &box) const {
        const gp::REAL left = Real(box.topLeft.x);
        const gp::REAL top = Real(box.topLeft.y);
        const gp::REAL width = Real(box.bottomRight.x - box.topLeft.x);
        const gp::REAL height = Real(box.bottomRight.y - box.topLeft.y);
        const Brush brush = SolidBrush(box.fill);
        Check(gp::DllExports::GdipFillRectangle(graphics_, brush.get(), left, top, width, height),
              "filling a box");
        if (box.outlineWidth > 0) {
            const Pen pen = PenOf(box.outline, box.outlineWidth);
            Check(gp::DllExports::GdipDrawRectangle(graphics_, pen.get(), left, top, width, height),
                  "outlining a box");
        }
    }

    void operator()(const Dot &dot) const {
        const Brush brush = SolidBrush(dot.fill);
        Check(gp::DllExports::GdipFillEllipse(
                  graphics_, brush.get(), Real(dot.centre.x - dot.radius),
                  Real(dot.centre.y - dot.radius), Real(2 * dot.radius), Real(2 * dot.radius)),
              "drawing a dot");
    }

    // GDI+ places a line of text by the top of its cell: the base line is
    // the family's cell ascent (in the em's design units) below it.
    void operator()(const Text &text) const {
        const std::wstring shown = platform::Widen(text.text);
        if (shown.empty()) {
            return;
        }
        const INT style = text.bold ? gp::FontStyleBold : gp::FontStyleRegular;
        const double size = std::round(text.size);
        gp::GpFont *made = nullptr;
        Check(
            gp::DllExports::GdipCreateFont(family_.get(), Real(size), style, gp::UnitPixel, &made),
            "making a font");
        const Font font(made);
        const INT length = static_cast<INT>(shown.size());
        const gp::RectF origin(0, 0, 0, 0);
        gp::RectF bounds;
        Check(gp::DllExports::GdipMeasureString(graphics_, shown.c_str(), length, font.get(),
                                                &origin, format_.get(), &bounds, nullptr, nullptr),
              "measuring a text");
        const double shift = text.anchor == TextAnchor::start    ? 0
                             : text.anchor == TextAnchor::middle ? bounds.Width / 2
                                                                 : bounds.Width;
        UINT16 ascent = 0;
        UINT16 emHeight = 0;
        Check(gp::DllExports::GdipGetCellAscent(family_.get(), style, &ascent),
              "reading a font's ascent");
        Check(gp::DllExports::GdipGetEmHeight(family_.get(), style, &emHeight),
              "reading a font's em height");
        const double top = text.at.y - size * ascent / std::max<UINT16>(emHeight, 1);
        const gp::RectF at(Real(text.at.x - shift), Real(top), 0, 0);
        const Brush brush = SolidBrush(text.colour);
        Check(gp::DllExports::GdipDrawString(graphics_, shown.c_str(), length, font.get(), &at,
                                             format_.get(), brush.get()),
              "drawing a text");
    }

private:
    gp::GpGraphics *graphics_;
    FontFamily family_;
    StringFormat format_;
};

CLSID PngEncoder() {
    UINT count = 0;
    UINT size = 0;
    Check(gp::DllExports::GdipGetImageEncodersSize(&count, &size), "listing the image encoders");
    // ImageCodecInfo entries followed by the strings they point to.
    std::vector<gp::ImageCodecInfo> buffer(size / sizeof(gp::ImageCodecInfo) + 1);
    if (count > 0) {
        Check(gp::DllExports::GdipGetImageEncoders(count, size, buffer.data()),
              "listing the image encoders");
    }
    for (UINT i = 0; i < count; ++i) {
        if (buffer[i].MimeType != nullptr && std::wcscmp(buffer[i].MimeType, L"image/png") == 0) {
            return buffer[i].Clsid;
        }
    }
    throw std::runtime_error("the picture could not be encoded: GDI+ has no PNG encoder");
}

// A stream on memory that it frees itself when released.
class MemoryStream {
public:
    MemoryStream() {
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream_))) {
            throw std::runtime_error("the picture could not be encoded: no memory for its PNG");
        }
    }
    ~MemoryStream() { stream_->Release(); }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    IStream *Get() const { return stream_; }

    std::string Bytes() const {
        STATSTG status{};
        HGLOBAL memory = nullptr;
        if (FAILED(stream_->Stat(&status, STATFLAG_NONAME)) ||
            FAILED(GetHGlobalFromStream(stream_, &memory))) {
            throw std::runtime_error("the picture's PNG could not be read back from memory");
        }
        const auto size = static_cast<std::size_t>(status.cbSize.QuadPart);
        const void *bytes = GlobalLock(memory);
        if (bytes == nullptr) {
            throw std::runtime_error("the picture's PNG could not be read back from memory");
        }
        std::string png(static_cast<const char *>(bytes), size);
        GlobalUnlock(memory);
        return png;
    }

private:
    IStream *stream_ = nullptr;
};

INT Pixels(double units) {
    const double pixels = std::round(units * kPngScale);
    if (!(pixels >= 1 && pixels <= 32767)) {
        throw std::runtime_error("the picture's size (" + std::to_string(units) +
                                 " units) cannot be drawn as a PNG");
    }
    return static_cast<INT>(pixels);
}

void Draw(gp::GpBitmap *bitmap, const Picture &picture) {
    gp::GpGraphics *made = nullptr;
    Check(gp::DllExports::GdipGetImageGraphicsContext(bitmap, &made), "drawing on the bitmap");
    const Graphics graphics(made);
    Check(gp::DllExports::GdipGraphicsClear(graphics.get(), ArgbOf(picture.background)),
          "filling the background");
    Check(gp::DllExports::GdipSetSmoothingMode(graphics.get(), gp::SmoothingModeAntiAlias),
          "turning on anti-aliasing");
    // Pixel centres at half pixels, as Qt's painter has them.
    Check(gp::DllExports::GdipSetPixelOffsetMode(graphics.get(), gp::PixelOffsetModeHalf),
          "placing pixel centres");
    Check(gp::DllExports::GdipSetTextRenderingHint(graphics.get(), gp::TextRenderingHintAntiAlias),
          "turning on grey anti-aliased text");
    Check(gp::DllExports::GdipScaleWorldTransform(graphics.get(), kPngScale, kPngScale,
                                                  gp::MatrixOrderPrepend),
          "scaling the picture");
    const Painter painter(graphics.get());
    for (const Shape &shape : picture.shapes) {
        std::visit(painter, shape);
    }
    Check(gp::DllExports::GdipFlush(graphics.get(), gp::FlushIntentionSync),
          "finishing the drawing");
}

std::string Drawn(const Picture &picture) {
    gp::GpBitmap *made = nullptr;
    Check(gp::DllExports::GdipCreateBitmapFromScan0(Pixels(picture.width), Pixels(picture.height),
                                                    0, PixelFormat32bppARGB, nullptr, &made),
          "making the bitmap");
    const Bitmap bitmap(made);
    Draw(bitmap.get(), picture);
    const CLSID encoder = PngEncoder();
    const MemoryStream stream;
    const gp::Status saved =
        gp::DllExports::GdipSaveImageToStream(bitmap.get(), stream.Get(), &encoder, nullptr);
    if (saved != gp::Ok) {
        throw std::runtime_error("the picture could not be encoded as PNG: " + StatusName(saved) +
                                 " (GDI+)");
    }
    return stream.Bytes();
}

} // namespace

std::string PngOf(const Picture &picture) {
    const GdiplusSession session;
    return Drawn(picture);
}

} // namespace pictures
