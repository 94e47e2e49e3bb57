/*
 * Makes every request for a PNG picture fail with std::runtime_error.
 */
#include "report/picture.h"

#include <stdexcept>

namespace report {

std::string PngOf(const Picture &) {
    throw std::runtime_error("PNG pictures are not drawn on Windows yet");
}

} // namespace report
