/*
 * Turns the bytes of a PNG into rows of luminance values that the layout comparison can take. The
 * bytes are copied into a COM stream, GDI+ decodes a bitmap from it, and the bitmap's pixels are
 * locked in one fixed format and read row by row. A GdiplusSession has to be alive around each
 * decoding, and the stream has to outlive the bitmap. Failing to start GDI+, fill the stream or
 * decode throws std::runtime_error.
 */
#pragma once

// PNG decoding with GDI+ for the tests of the picture on Windows.
#include "test_support/picture_comparison.h"

#include <windows.h>
// GDI+ needs the COM declarations (IStream) before it.
#include <objidl.h>

#include <gdiplus.h>

#include <cstddef>
#include <memory>
#include <stdexcept>
#include <string>

namespace pictures_test {

namespace gp = Gdiplus;

// A stream on a copy of the bytes, released with the object.
class MemoryStream {
public:
    explicit MemoryStream(const std::string &bytes) {
        // TRUE hands the memory to the stream, which frees it with its last reference.
        if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream_))) {
            throw std::runtime_error("no memory for a stream");
        }
        ULONG written = 0;
        const LARGE_INTEGER start{};
        // Writing leaves the position at the end, where a reader would find nothing, so the stream
        // is wound back. The destructor does not run for a constructor that throws, hence the
        // Release here.
        if (FAILED(stream_->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written)) ||
            written != bytes.size() || FAILED(stream_->Seek(start, STREAM_SEEK_SET, nullptr))) {
            stream_->Release();
            throw std::runtime_error("cannot fill a stream");
        }
    }
    ~MemoryStream() { stream_->Release(); }
    MemoryStream(const MemoryStream &) = delete;
    MemoryStream &operator=(const MemoryStream &) = delete;

    // Lends the pointer without adding a reference: it is good for as long as this object lives,
    // unless the user takes a reference of its own.
    IStream *Get() const { return stream_; }

private:
    IStream *stream_ = nullptr;
};

class GdiplusSession {
public:
    GdiplusSession() {
        const gp::GdiplusStartupInput input;
        // When this throws, the destructor does not run, so only a successful start is matched by
        // a shutdown.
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

// The PNG's pixels as luminance, decoded by GDI+ (which must be started).
inline test_support::GreyImage GreyImageOfPng(const std::string &bytes) {
    // GDI+ decodes other formats too, such as BMP and JPEG, so without this test one of them would
    // pass for a PNG. Input shorter than 8 bytes compares unequal and is refused as well.
    if (bytes.compare(0, 8, "\x89PNG\r\n\x1a\n") != 0) {
        throw std::runtime_error("no PNG signature");
    }
    const MemoryStream stream(bytes);
    gp::GpBitmap *bitmap = nullptr;
    if (gp::DllExports::GdipCreateBitmapFromStream(stream.Get(), &bitmap) != gp::Ok) {
        throw std::runtime_error("GDI+ cannot decode the PNG");
    }
    // Declared after the stream and so destroyed before it: GDI+ may read from the stream for as
    // long as the bitmap exists.
    const std::unique_ptr<gp::GpBitmap, void (*)(gp::GpBitmap *)> owned(
        bitmap, [](gp::GpBitmap *made) { gp::DllExports::GdipDisposeImage(made); });
    UINT width = 0;
    UINT height = 0;
    gp::DllExports::GdipGetImageWidth(bitmap, &width);
    gp::DllExports::GdipGetImageHeight(bitmap, &height);
    const gp::Rect whole(0, 0, static_cast<INT>(width), static_cast<INT>(height));
    gp::BitmapData pixels{};
    // Asking for this format makes GDI+ convert whatever the file holds, so that the loop can
    // count on 4 bytes a pixel.
    if (gp::DllExports::GdipBitmapLockBits(bitmap, &whole, gp::ImageLockModeRead,
                                           PixelFormat32bppARGB, &pixels) != gp::Ok) {
        throw std::runtime_error("GDI+ cannot read the PNG's pixels");
    }
    test_support::GreyImage image;
    image.width = static_cast<int>(width);
    image.height = static_cast<int>(height);
    image.luminance.reserve(static_cast<std::size_t>(width) * height);
    for (UINT y = 0; y < height; ++y) {
        // Stride is the signed distance between rows in bytes, negative for a bitmap stored
        // bottom-up, so the offset is computed in a signed type.
        const auto *row = static_cast<const unsigned char *>(pixels.Scan0) +
                          static_cast<std::ptrdiff_t>(y) * pixels.Stride;
        for (UINT x = 0; x < width; ++x) {
            const unsigned char *pixel = row + 4 * x; // blue, green, red, alpha
            image.luminance.push_back(
                test_support::LuminanceOf(pixel[2], pixel[1], pixel[0], pixel[3]));
        }
    }
    gp::DllExports::GdipBitmapUnlockBits(bitmap, &pixels);
    return image;
}

} // namespace pictures_test
