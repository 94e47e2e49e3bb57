// Checks that a file written by --plot is a well-formed picture of the
// given size class: an SVG that Qt SVG renders, or a PNG that Qt decodes,
// with the test names in the SVG's text. With --same-layout, checks that a
// PNG shows the same layout as a reference PNG
// (test_support/picture_comparison.h).
//   report_check_plot FILE [NAME...]
//   report_check_plot --same-layout REFERENCE.png FILE.png [TOLERANCE SHARE]
#include "test_support/picture_comparison.h"

#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QSvgRenderer>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

// Prints the reason for a failure itself and returns nothing, so a caller only has to turn that
// into its exit code.
std::optional<test_support::GreyImage> DecodedPng(const char *path) {
    QImage image;
    if (!image.load(QString::fromLocal8Bit(path), "PNG")) {
        std::fprintf(stderr, "%s is not a PNG that Qt decodes\n", path);
        return std::nullopt;
    }
    // From here on a pixel is four bytes in the order red, green, blue, alpha, whatever the
    // processor's byte order and whether the PNG held a palette, greys or colours; the loop below
    // counts on it.
    image = image.convertToFormat(QImage::Format_RGBA8888);
    test_support::GreyImage grey;
    grey.width = image.width();
    grey.height = image.height();
    grey.luminance.reserve(static_cast<std::size_t>(grey.width) *
                           static_cast<std::size_t>(grey.height));
    // Rows go in from the top and each from left to right, so the pixel at x, y gets the index y *
    // width + x: in a picture 10 wide, x 3 of row 2 is number 23.
    for (int y = 0; y < image.height(); ++y) {
        const uchar *row = image.constScanLine(y);
        for (int x = 0; x < image.width(); ++x) {
            const uchar *pixel = row + 4 * x; // red, green, blue, alpha
            grey.luminance.push_back(
                test_support::LuminanceOf(pixel[0], pixel[1], pixel[2], pixel[3]));
        }
    }
    return grey;
}

int CheckSameLayout(int argc, char **argv) {
    test_support::SameLayoutLimits limits = test_support::kSameLayoutLimits;
    if (argc == 6) {
        limits.tolerance = std::strtod(argv[4], nullptr);
        limits.allowedDifferingShare = std::strtod(argv[5], nullptr);
    }
    // Both files are decoded before either result is tested, so that one run reports both when
    // neither can be read.
    const std::optional<test_support::GreyImage> reference = DecodedPng(argv[2]);
    const std::optional<test_support::GreyImage> picture = DecodedPng(argv[3]);
    if (!reference || !picture) {
        return 1;
    }
    std::string measured;
    const std::string problem =
        test_support::SameLayoutProblem(*reference, *picture, limits, measured);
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
    // Has to come before the QGuiApplication, which picks its platform plugin as it is
    // constructed; "offscreen" lets the check run without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication application(argc, argv);
    if (sameLayout) {
        return CheckSameLayout(argc, argv);
    }
    QFile file(QString::fromLocal8Bit(argv[1]));
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    const QByteArray bytes = file.readAll();
    if (file.fileName().endsWith(QStringLiteral(".svg"), Qt::CaseInsensitive)) {
        QSvgRenderer renderer(bytes);
        // A file can parse and still have no area to draw: a view box with a width or height of 0
        // counts as empty and fails here.
        if (!renderer.isValid() || renderer.viewBoxF().isEmpty()) {
            std::fprintf(stderr, "%s is not a well-formed SVG picture\n", argv[1]);
            return 1;
        }
        for (int i = 2; i < argc; ++i) {
            // The pattern spans the end of one tag to the closing tag, so a name has to be the
            // whole text of an element: cbC3 is not found in one that holds cbC3Scan. The raw
            // bytes are searched, so a name with an ampersand has to be given as the SVG escapes
            // it.
            if (!bytes.contains(QByteArray(">") + argv[i] + "</text>")) {
                std::fprintf(stderr, "%s does not name %s\n", argv[1], argv[i]);
                return 1;
            }
        }
    } else {
        QImage image;
        if (!image.loadFromData(bytes, "PNG") || image.width() < 100 || image.height() < 100) {
            std::fprintf(stderr, "%s is not a well-formed PNG picture\n", argv[1]);
            return 1;
        }
    }
    std::printf("%s is a well-formed picture\n", argv[1]);
    return 0;
}
