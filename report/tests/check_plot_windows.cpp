// Checks on Windows that a file written by --plot is a well-formed picture:
// an SVG that the system's XML reader (XmlLite) reads to its end, whose
// root is an <svg> with a size, naming the given tests in its text; or a
// PNG that GDI+ decodes, of at least 100 x 100 pixels. With --same-layout,
// checks that a PNG shows the same layout as a reference PNG
// (test_support/picture_comparison.h).
//   report_check_plot FILE [NAME...]
//   report_check_plot --same-layout REFERENCE.png FILE.png [TOLERANCE SHARE]
#include "test_support/picture_comparison.h"

#include <windows.h>
// GDI+ and XmlLite need the COM declarations (IStream) before them.
#include <objidl.h>

#include <gdiplus.h>
#include <xmllite.h>

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

namespace {

namespace gp = Gdiplus;

// A file that cannot be opened leaves the fail bit set without the end bit, so it throws; an empty
// file that opens gives an empty string.
std::string Read(const char *path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (!file && !file.eof()) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    return bytes;
}

// Only `text` is lowered, so `end` must be given in lower case. For "PLOT.SVG" and ".svg" the
// comparison starts at index 8 - 4 = 4 and the result is true.
bool EndsWith(const std::string &text, const std::string &end) {
    if (text.size() < end.size()) {
        return false;
    }
    for (std::size_t i = 0; i < end.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[text.size() - end.size() + i])) !=
            end[i]) {
            return false;
        }
    }
    return true;
}

// A stream on a copy of the bytes, released with the object.
class MemoryStream {
public:
    explicit MemoryStream(const std::string &bytes) {
        // TRUE makes the stream free its memory block with the last Release.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream_))) {
            throw std::runtime_error("no memory for a stream");
        }
        ULONG written = 0;
        const LARGE_INTEGER start{};
        // Writing leaves the position at the end, so it is put back to the start for the reader.
        // Comparing `written` with the full size catches a short write and also a size cut by the
        // cast to ULONG.
        if (FAILED(stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
            written != bytes.size() || FAILED(stream_->Seek(start, STREAM_SEEK_SET, nullptr))) {
            // The destructor does not run when the constructor throws, so the stream is released
            // here.
            stream_->Release();
            throw std::runtime_error("cannot fill a stream");
        }
    }
    ~MemoryStream() { stream_->Release(); }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    IStream *Get() const { return stream_; }

private:
    IStream *stream_ = nullptr;
};

// XmlLite comes with Windows (and Wine) as a DLL without an import
// library in MinGW: it is loaded by name.
void CheckWellFormedSvg(const std::string &bytes) {
    HMODULE library = LoadLibraryW(L"xmllite.dll");
    if (library == nullptr) {
        throw std::runtime_error("cannot load xmllite.dll");
    }
    using CreateReader = HRESULT(WINAPI *)(REFIID, void **, IMalloc *);
    const auto create = reinterpret_cast<CreateReader>(
        reinterpret_cast<void *>(GetProcAddress(library, "CreateXmlReader")));
    IXmlReader *reader = nullptr;
    if (create == nullptr ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void **>(&reader), nullptr))) {
        throw std::runtime_error("cannot make an XmlLite reader");
    }
    const std::unique_ptr<IXmlReader, void (*)(IXmlReader *)> owned(
        reader, [](IXmlReader *made) { made->Release(); });
    const MemoryStream stream(bytes);
    if (FAILED(reader->SetInput(stream.Get()))) {
        throw std::runtime_error("XmlLite does not take the file");
    }
    bool sawRoot = false;
    XmlNodeType node = XmlNodeType_None;
    HRESULT result = S_OK;
    // Read gives S_OK for a node, S_FALSE at the end of the input and a failure code on an error,
    // so the loop stops at either of the last two and `result` tells them apart.
    while ((result = reader->Read(&node)) == S_OK) {
        // Only the first element is examined, but reading goes on, since an error further down
        // shows only when the reader gets there.
        if (node != XmlNodeType_Element || sawRoot) {
            continue;
        }
        sawRoot = true;
        const WCHAR *name = nullptr;
        reader->GetLocalName(&name, nullptr);
        if (name == nullptr || std::wstring(name) != L"svg") {
            throw std::runtime_error("the root element is not <svg>");
        }
        // A missing attribute gives S_FALSE, which FAILED would let pass, so the result is
        // compared with S_OK. The values themselves are not looked at.
        for (const wchar_t *attribute : {L"width", L"height", L"viewBox"}) {
            if (reader->MoveToAttributeByName(attribute, nullptr) != S_OK) {
                throw std::runtime_error("the <svg> element has no size");
            }
        }
    }
    if (FAILED(result)) {
        UINT line = 0;
        UINT column = 0;
        reader->GetLineNumber(&line);
        reader->GetLinePosition(&column);
        char where[96];
        std::snprintf(where, sizeof where,
                      "not well-formed XML (error 0x%08lx at line %u, column %u)",
                      static_cast<unsigned long>(result), line, column);
        throw std::runtime_error(where);
    }
    if (!sawRoot) {
        throw std::runtime_error("no element at all");
    }
}

// GDI+ calls work only between startup and shutdown, so a session has to exist before the first
// image is decoded and outlive every bitmap.
class GdiplusSession {
public:
    GdiplusSession() {
        const gp::GdiplusStartupInput input;
        if (gp::GdiplusStartup(&token_, &input, nullptr) != gp::Ok) {
            throw std::runtime_error("cannot start GDI+");
        }
    }
    ~GdiplusSession() { gp::GdiplusShutdown(token_); }
    GdiplusSession(const GdiplusSession &) = delete;
    GdiplusSession &operator=(const GdiplusSession &) = delete;

private:
    ULONG_PTR token_ = 0;
};

// The PNG's pixels as luminance, decoded by GDI+.
test_support::GreyImage DecodedPng(const char *path) {
    const std::string bytes = Read(path);
    // GDI+ decodes other formats as well, so the eight signature bytes are compared first. A file
    // shorter than that compares unequal and is refused too.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        throw std::runtime_error(std::string(path) + " has no PNG signature");
    }
    // Declared before the bitmap so that it is destroyed after it: GDI+ may still read from the
    // stream while the bitmap exists.
    const MemoryStream stream(bytes);
    gp::GpBitmap *bitmap = nullptr;
    if (gp::DllExports::GdipCreateBitmapFromStream(stream.Get(), &bitmap) != gp::Ok) {
        throw std::runtime_error(std::string("GDI+ cannot decode ") + path);
    }
    const std::unique_ptr<gp::GpBitmap, void (*)(gp::GpBitmap *)> owned(
        bitmap, [](gp::GpBitmap *made) { gp::DllExports::GdipDisposeImage(made); });
    UINT width = 0;
    UINT height = 0;
    gp::DllExports::GdipGetImageWidth(bitmap, &width);
    gp::DllExports::GdipGetImageHeight(bitmap, &height);
    const gp::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    gp::BitmapData pixels{};
    // Asking for 32bppARGB makes GDI+ convert from the file's own format, so the loop below can
    // count on four bytes a pixel.
    if (gp::DllExports::GdipBitmapLockBits(bitmap, &whole, gp::ImageLockModeRead,
                                           PixelFormat32bppARGB, &pixels) != gp::Ok) {
        throw std::runtime_error(std::string("GDI+ cannot read the pixels of ") + path);
    }
    test_support::GreyImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.luminance.reserve(static_cast<std::size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
        // Rows are Stride bytes apart, which can be negative for a bottom-up image, hence the
        // signed offset from Scan0.
        const auto *row = static_cast<const unsigned char *>(pixels.Scan0) +
                          static_cast<std::ptrdiff_t>(y) * pixels.Stride;
        for (UINT x = 0; x < width; ++x) {
            const unsigned char *pixel = row + 4 * x; // blue, green, red, alpha
            // The colours are passed in the reverse of their order in memory: the pixel at x = 2
            // starts at byte 8 of its row and has its red at byte 10.
            image.luminance.push_back(
                test_support::LuminanceOf(pixel[2], pixel[1], pixel[0], pixel[3]));
        }
    }
    gp::DllExports::GdipBitmapUnlockBits(bitmap, &pixels);
    return image;
}

int CheckPicture(int argc, char **argv) {
    const std::string path = argv[1];
    if (EndsWith(path, ".svg")) {
        const std::string bytes = Read(argv[1]);
        CheckWellFormedSvg(bytes);
        for (int i = 2; i < argc; ++i) {
            // The name must be the whole end of a text element, byte for byte: "mul" is found in
            // ">mul</text>" but not in ">mul 2</text>". A name that the picture shortened or
            // escaped is therefore not found in its plain form.
            if (bytes.find(std::string(">") + argv[i] + "</text>") == std::string::npos) {
                std::fprintf(stderr, "%s does not name %s\n", argv[1], argv[i]);
                return 1;
            }
        }
    } else {
        const GdiplusSession session;
        const test_support::GreyImage image = DecodedPng(argv[1]);
        if (image.width < 100 || image.height < 100) {
            std::fprintf(stderr, "%s is a PNG of only %d x %d pixels\n", argv[1], image.width,
                         image.height);
            return 1;
        }
    }
    std::printf("%s is a well-formed picture\n", argv[1]);
    return 0;
}

int CheckSameLayout(int argc, char **argv) {
    test_support::SameLayoutLimits limits = test_support::kSameLayoutLimits;
    // The count includes the program and --same-layout, so 6 means that both limits were given;
    // main has already refused 5.
    if (argc == 6) {
        limits.tolerance = std::strtod(argv[4], nullptr);
        limits.allowedDifferingShare = std::strtod(argv[5], nullptr);
    }
    const GdiplusSession session;
    std::string measured;
    // The two files may be decoded in either order, so when both are bad either may be reported;
    // the message names the one that failed. An empty result means that the layouts agree.
    const std::string problem =
        test_support::SameLayoutProblem(DecodedPng(argv[2]), DecodedPng(argv[3]), limits, measured);
    if (!problem.empty()) {
        std::fprintf(stderr, "%s and %s: %s\n", argv[2], argv[3], problem.c_str());
        return 1;
    }
    std::printf("%s shows the layout of %s: %s\n", argv[3], argv[2], measured.c_str());
    return 0;
}

} // namespace

int main(int argc, char **argv) {
    const bool sameLayout = argc >= 2 && std::string(argv[1]) == "--same-layout";
    if (argc < 2 || (sameLayout && argc != 4 && argc != 6)) {
        std::fprintf(stderr, "usage: report_check_plot FILE [NAME...]\n"
                             "       report_check_plot --same-layout REFERENCE.png FILE.png "
                             "[TOLERANCE SHARE]\n");
        return 2;
    }
    // The helpers report trouble by throwing, which becomes status 1 here, the same as a failed
    // check, while wrong usage gives 2. Unwinding disposes of a bitmap before its session shuts
    // GDI+ down.
    try {
        return sameLayout ? CheckSameLayout(argc, argv) : CheckPicture(argc, argv);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], failure.what());
        return 1;
    }
}
