/*
 * Takes an input apart and reports failed properties. The reader's calls all shorten one view from
 * the front, so the order of a target's reads decides which bytes each value gets. The view does
 * not own the bytes, so the input must outlive the reader and the views made from it.
 */
#include "fuzz/fuzz_input.h"

#include "platform/terminal.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

namespace fuzz {

std::uint8_t InputReader::Byte() {
    if (rest_.empty()) {
        return 0;
    }
    const auto byte = static_cast<std::uint8_t>(rest_.front());
    rest_.remove_prefix(1);
    return byte;
}

std::uint16_t InputReader::Word() {
    // Two statements fix the order of the reads, which the operands of | would not. The bytes 34
    // 12 give 0x1234.
    const std::uint16_t low = Byte();
    const std::uint16_t high = Byte();
    return static_cast<std::uint16_t>(low | (high << 8));
}

double InputReader::Double() {
    unsigned char bytes[sizeof(double)] = {};
    const std::size_t taken = std::min(sizeof bytes, rest_.size());
    std::memcpy(bytes, rest_.data(), taken);
    rest_.remove_prefix(taken);
    double value = 0;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

double InputReader::Time() {
    const double value = std::fabs(Double());
    if (std::isnan(value)) {
        return 0;
    }
    return std::isinf(value) ? std::numeric_limits<double>::max() : value;
}

std::string InputReader::Text(std::size_t most) {
    // A braced list is evaluated from left to right, so the length byte is already gone when the
    // remaining size is taken.
    const std::size_t length = std::min<std::size_t>({Byte(), most, rest_.size()});
    std::string text(rest_.substr(0, length));
    rest_.remove_prefix(length);
    return text;
}

std::string_view InputReader::Rest() {
    const std::string_view rest = rest_;
    rest_ = {};
    return rest;
}

std::vector<std::string_view> SplitAtNul(std::string_view input) {
    std::vector<std::string_view> pieces;
    while (true) {
        const std::size_t nul = input.find('\0');
        // Without a NUL the count is npos, which takes the rest. An input ending in NUL gives a
        // last, empty piece.
        pieces.push_back(input.substr(0, nul));
        if (nul == std::string_view::npos) {
            return pieces;
        }
        input.remove_prefix(nul + 1);
    }
}

std::string Shown(std::string_view text) {
    constexpr std::size_t kMostShown = 400;
    // Cut before escaping, so the limit counts input bytes and the escaped text may be longer.
    std::string shown = platform::EscapedForTerminal(text.substr(0, kMostShown));
    if (text.size() > kMostShown) {
        shown += "... (" + std::to_string(text.size()) + " bytes)";
    }
    return shown;
}

void Fail(std::string_view property, std::string_view detail) {
    std::fprintf(stderr, "property failed: %.*s\n%.*s\n", static_cast<int>(property.size()),
                 property.data(), static_cast<int>(detail.size()), detail.data());
    std::fflush(stderr);
    std::abort();
}

} // namespace fuzz
