// Checks on Windows that a file written by --plot is a well-formed picture:
// an SVG that the system's XML reader (XmlLite) reads to its end, whose
// root is an <svg> with a size, naming the given tests in its text; or a
// PNG that GDI+ decodes, of at least 100 x 100 pixels. With --same-layout,
// checks that a PNG shows the same layout as a reference PNG
// (test_support/picture_comparison.h).
//   report_check_plot FILE [NAME...]
//   report_check_plot --same-layout REFERENCE.png FILE.png [TOLERANCE SHARE]
#include "pictures/tests/gdiplus_png.h"
#include "test_support/picture_comparison.h"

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

using pictures_test::GdiplusSession;
using pictures_test::GreyImageOfPng;
using pictures_test::MemoryStream;

std::string Read(const char *path) {
    std::ifstream file(path, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    // The iterators read from the file's buffer and do not set the stream's state at the end of
    // the data, so this sees what opening left behind: a file that did not open has failed without
    // being at its end. An empty file passes and gives an empty string.
    if (!file && !file.eof()) {
        throw std::runtime_error(std::string("cannot read ") + path);
    }
    return bytes;
}

// Lower-cases the text but not the ending, which therefore has to be given in lower case:
// "Plot.SVG" ends with ".svg", compared from index 4 on.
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

// XmlLite comes with Windows (and Wine) as a DLL without an import
// library in MinGW: it is loaded by name.
void CheckWellFormedSvg(const std::string &bytes) {
    HMODULE library = LoadLibraryW(L"xmllite.dll");
    if (library == nullptr) {
        throw std::runtime_error("cannot load xmllite.dll");
    }
    using CreateReader = HRESULT(WINAPI *)(REFIID, void **, IMalloc *);
    // The step through void * keeps GCC from warning about a cast between unrelated function
    // types. The function's type has to match the one XmlLite exports, as no compiler can check it
    // here.
    const auto create = reinterpret_cast<CreateReader>(
        reinterpret_cast<void *>(GetProcAddress(library, "CreateXmlReader")));
    IXmlReader *reader = nullptr;
    if (create == nullptr ||
        FAILED(create(__uuidof(IXmlReader), reinterpret_cast<void **>(&reader), nullptr))) {
        throw std::runtime_error("cannot make an XmlLite reader");
    }
    // Owns the reader's one reference, so that each throw below releases it too.
    const std::unique_ptr<IXmlReader, void (*)(IXmlReader *)> owned(
        reader, [](IXmlReader *made) { made->Release(); });
    const MemoryStream stream(bytes);
    if (FAILED(reader->SetInput(stream.Get()))) {
        throw std::runtime_error("XmlLite does not take the file");
    }
    bool sawRoot = false;
    XmlNodeType node = XmlNodeType_None;
    HRESULT result = S_OK;
    // Read gives S_OK for each node, S_FALSE at the end of the input and a failure code where the
    // XML is broken. The loop goes on after the root has been checked, because a fault further
    // down, such as an unclosed element, shows only when the reader gets there.
    while ((result = reader->Read(&node)) == S_OK) {
        if (node != XmlNodeType_Element || sawRoot) {
            continue;
        }
        sawRoot = true;
        const WCHAR *name = nullptr;
        reader->GetLocalName(&name, nullptr);
        if (name == nullptr || std::wstring(name) != L"svg") {
            throw std::runtime_error("the root element is not <svg>");
        }
        for (const wchar_t *attribute : {L"width", L"height", L"viewBox"}) {
            // A missing attribute gives S_FALSE, which FAILED would take for a success; hence the
            // comparison with S_OK.
            if (reader->MoveToAttributeByName(attribute, nullptr) != S_OK) {
                throw std::runtime_error("the <svg> element has no size");
            }
        }
    }
    // S_FALSE, the normal end, is no failure and passes this test.
    if (FAILED(result)) {
        UINT line = 0;
        UINT column = 0;
        reader->GetLineNumber(&line);
        reader->GetLinePosition(&column);
        // The longest message has 76 characters: 48 of fixed text, 8 hexadecimal digits and two
        // numbers of up to 10 digits.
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

// The PNG's pixels as luminance.
test_support::GreyImage DecodedPng(const char *path) {
    // The decoder sees bytes and not a path, so its messages cannot tell which of two compared
    // files is at fault; the path is put in front here.
    try {
        return GreyImageOfPng(Read(path));
    } catch (const std::runtime_error &failure) {
        throw std::runtime_error(std::string(path) + ": " + failure.what());
    }
}

int CheckPicture(int argc, char **argv) {
    const std::string path = argv[1];
    if (EndsWith(path, ".svg")) {
        const std::string bytes = Read(argv[1]);
        CheckWellFormedSvg(bytes);
        for (int i = 2; i < argc; ++i) {
            // Finds a name only as the whole text of an element, in the form SvgOf writes it:
            // between the end of the start tag and the closing tag, with XML's special characters
            // escaped.
            if (bytes.find(std::string(">") + argv[i] + "</text>") == std::string::npos) {
                std::fprintf(stderr, "%s does not name %s\n", argv[1], argv[i]);
                return 1;
            }
        }
    } else {
        // Has to be constructed before the decoding and live through it. The decoded image is
        // plain numbers and needs no GDI+ any more.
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
    // The limits come as a pair or not at all, since main refuses an argc of 5. Text that is no
    // number reads as 0.
    if (argc == 6) {
        limits.tolerance = std::strtod(argv[4], nullptr);
        limits.allowedDifferingShare = std::strtod(argv[5], nullptr);
    }
    const GdiplusSession session;
    std::string measured;
    // C++ leaves open which argument is evaluated first, so when both files are bad, the error
    // names whichever was decoded first. An empty result means that the layouts agree.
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
    // The option and two files make an argc of 4, the two limits make it 6. Without the option,
    // whatever follows the file is a name to look for.
    const bool sameLayout = argc >= 2 && std::string(argv[1]) == "--same-layout";
    if (argc < 2 || (sameLayout && argc != 4 && argc != 6)) {
        std::fprintf(stderr, "usage: report_check_plot FILE [NAME...]\n"
                             "       report_check_plot --same-layout REFERENCE.png FILE.png "
                             "[TOLERANCE SHARE]\n");
        return 2;
    }
    try {
        return sameLayout ? CheckSameLayout(argc, argv) : CheckPicture(argc, argv);
    } catch (const std::exception &failure) {
        std::fprintf(stderr, "%s: %s\n", argv[argc - 1], failure.what());
        return 1;
    }
}
