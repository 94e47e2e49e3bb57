#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

// What the fuzz targets share: the input taken apart into the values a
// target needs, and the check of a property, which stops the run with a
// message (libFuzzer then writes the input out).
namespace fuzz {

// Takes values off the front of an input. Past its end every value is 0
// and every text empty, so a short input still makes a whole case.
class InputReader {
public:
    InputReader(const std::uint8_t *data, std::size_t size)
        : rest_(reinterpret_cast<const char *>(data), size) {}

    bool Empty() const { return rest_.empty(); }
    std::uint8_t Byte();
    std::uint16_t Word(); // two bytes, the first the low one
    // Eight bytes as the double they hold, whatever it is.
    double Double();
    // A finite value of 0 or more from eight bytes: the magnitude of the
    // double they hold, the largest double for an infinity, 0 for a NaN.
    double Time();
    // A length byte (up to `most`), then that many bytes.
    std::string Text(std::size_t most = 255);
    // All that is left.
    std::string_view Rest();

private:
    std::string_view rest_;
};

// The input cut at each NUL byte, as a command line or the environment
// would hold it (an input without NUL is one piece).
std::vector<std::string_view> SplitAtNul(std::string_view input);

// Text from the input as a message shows it: escaped, cut short.
std::string Shown(std::string_view text);

// Writes "property failed: <property>" and `detail` to standard error and
// aborts.
[[noreturn]] void Fail(std::string_view property, std::string_view detail);

// Fails unless `holds`. `detail` is what the message adds: text, or a
// function that makes it, called only on a failure, so that checks in a
// loop cost no text.
template <typename Detail = std::string_view>
void Require(bool holds, std::string_view property, const Detail &detail = {}) {
    if (holds) {
        return;
    }
    if constexpr (std::is_invocable_v<const Detail &>) {
        Fail(property, detail());
    } else {
        Fail(property, detail);
    }
}

} // namespace fuzz
