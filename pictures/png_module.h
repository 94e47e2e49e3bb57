#pragma once

#include "pictures/picture.h"

#include <string>

// The drawing module: the PNG painter of a platform whose painter needs a
// library that the runner should not load at every start (Qt on Linux).
// The module is loaded only when a PNG is asked for.
namespace pictures {

// The module's file, found where the programs find their device library.
inline constexpr const char *kPngModuleFile = "libostrel-speedtest-png.so";

// The module's one export, named in kPngModuleEntry. The number in its
// name changes whenever pictures::Picture changes, so that a module of
// another version is refused by name instead of read wrongly.
inline constexpr const char *kPngModuleEntry = "OstrelPngOfPicture1";
using PngModuleEntry = bool (*)(const Picture &picture, std::string &png, std::string &error);

// The painter inside the module (and inside the tests that draw without
// loading it).
std::string QtPngOf(const Picture &picture);

} // namespace pictures

// Writes the PNG's bytes to `png` and returns true, or the reason to
// `error` and returns false.
extern "C" bool OstrelPngOfPicture1(const pictures::Picture &picture, std::string &png,
                                    std::string &error);
