/*
 * Computes positions, tick values and fitted text for pictures and appends the result as shapes;
 * nothing is drawn here. A Scale maps values to positions and chooses its own ticks, which
 * AddBottomAxis turns into grid lines, marks and labels. AddText stores its string as given, so
 * text from elsewhere has to pass through Shown or Fitted first, as AddHeading does. Shapes are
 * appended in drawing order, so later ones cover earlier ones.
 */
#include "pictures/picture_layout.h"

#include "platform/terminal.h"
#include "platform/utf8.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>

namespace pictures {

namespace {

// A wide estimate of the mean width of a character, as a fraction of the
// font's size, used to shorten text that would not fit its place.
constexpr double kCharacterWidth = 0.6;

// The shown text (see Shown) as a list of code points, each as its UTF-8
// bytes.
std::vector<std::string> ShownCharacters(const std::string &text) {
    const std::string escaped = platform::EscapedForTerminal(text);
    std::vector<std::string> characters;
    for (std::size_t at = 0; at < escaped.size();) {
        const auto [point, length] = platform::Utf8StepAt(escaped, at);
        // U+FFFE and U+FFFF can be encoded in UTF-8 but not held by XML, so they are replaced too.
        if (point < 0 || point == 0xFFFE || point == 0xFFFF) {
            characters.emplace_back(platform::kReplacementCharacter);
        } else {
            characters.push_back(escaped.substr(at, length));
        }
        at += length;
    }
    return characters;
}

} // namespace

Scale::Scale(bool logarithmic, double low, double high, double from, double to)
    : logarithmic_(logarithmic), from_(from), to_(to) {
    if (logarithmic_) {
        // From here on the ends are held as powers of ten, so `low` must be above zero. The margin
        // is 0.05 of a decade: 1 to 100 becomes -0.05 to 2.05.
        low_ = std::log10(low) - 0.05;
        high_ = std::log10(high) + 0.05;
    } else {
        // A spread within a few units in the last place of the values is
        // flat: drawn as one value, with room around it.
        const bool flat = !(high - low > std::abs(high) * 1e-12);
        // The 1e-6 keeps the ends apart when both values are 0; At divides by their distance.
        const double margin = flat ? std::max(std::abs(high) * 0.05, 1e-6) : (high - low) * 0.05;
        // The margin never takes the axis below zero: 1 to 100 has a margin of 4.95 and gives 0 to
        // 104.95.
        low_ = std::max(0.0, low - margin);
        high_ = high + margin;
    }
}

Scale Scale::Linear(double low, double high, double from, double to) {
    return {false, low, high, from, to};
}

Scale Scale::BySpread(double low, double high, double from, double to) {
    // Testing `low` first keeps zero out of both the division and the logarithm.
    return {low > 0 && high / low > kLogarithmicSpread, low, high, from, to};
}

double Scale::At(double value) const {
    // Zero and negative values have no logarithm; they are raised to 1e-12, and the clamp below
    // keeps every position between the ends.
    const double scaled = logarithmic_ ? std::log10(std::max(value, 1e-12)) : value;
    return from_ + (std::clamp(scaled, low_, high_) - low_) / (high_ - low_) * (to_ - from_);
}

// `most` guides the linear scale only, `spacing` the logarithmic one only.
std::vector<double> Scale::Ticks(std::size_t most, double spacing) const {
    std::vector<double> ticks;
    if (logarithmic_) {
        const double unitsPerDecade = std::abs(to_ - from_) / (high_ - low_);
        // Each 1, 2 and 5 while 1 and 2 (and 5 and 10) are far enough apart,
        // else every so many powers of ten.
        const bool eachStep = std::log10(2.0) * unitsPerDecade >= spacing;
        // At 10 units per decade and a spacing of 20, every second power of ten is shown.
        const double everyDecades = std::max(1.0, std::ceil(spacing / unitsPerDecade));
        for (double decade = std::floor(low_); decade <= high_; ++decade) {
            for (const double step : {1.0, 2.0, 5.0}) {
                const double value = step * std::pow(10.0, decade);
                const bool shown =
                    eachStep || (step == 1.0 && std::fmod(decade, everyDecades) == 0);
                // The loop starts at the whole decade at or below the low end, so values outside
                // the scale have to be dropped here.
                if (shown && std::log10(value) >= low_ && std::log10(value) <= high_) {
                    ticks.push_back(value);
                }
            }
        }
        return ticks;
    }
    const double rough = (high_ - low_) / static_cast<double>(most);
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    double step = power;
    // Takes the first round step not below the rough one. For 0 to 104.95 and 8 ticks the rough
    // step is 13.1, the power 10 and the step 20, giving ticks from 0 to 100.
    for (const double factor : {1.0, 2.0, 5.0, 10.0}) {
        step = factor * power;
        if (step >= rough) {
            break;
        }
    }
    // Counted, not added up: a step below the values' own precision would
    // never reach the end.
    const double first = std::ceil(low_ / step);
    const double last = std::floor(high_ / step);
    // Written as a negation so that NaN also ends here, without ticks.
    if (!(last - first < static_cast<double>(4 * most))) {
        return ticks;
    }
    for (double index = first; index <= last; ++index) {
        ticks.push_back(index * step);
    }
    return ticks;
}

std::string TickText(double value) {
    char text[32];
    // Four significant digits, with an exponent where that is shorter: 1234567 becomes
    // "1.235e+06". to_chars ignores the locale.
    const auto result =
        std::to_chars(text, text + sizeof text, value, std::chars_format::general, 4);
    return std::string(text, result.ptr);
}

std::string DecimalText(double value) {
    const int magnitude =
        value == 0 ? 0 : static_cast<int>(std::floor(std::log10(std::abs(value))));
    char text[400];
    // Four significant digits without an exponent: 0.0123456 has magnitude -2, so five decimals,
    // "0.01235". Digits before the point are all kept.
    const auto result = std::to_chars(text, text + sizeof text, value, std::chars_format::fixed,
                                      std::max(0, 3 - magnitude));
    std::string decimal(text, result.ptr);
    // Only zeros after a point may go, or "1000" would become "1". "2.000" loses its zeros, then
    // the point.
    if (decimal.find('.') != std::string::npos) {
        decimal.erase(decimal.find_last_not_of('0') + 1);
        if (decimal.back() == '.') {
            decimal.pop_back();
        }
    }
    return decimal;
}

std::string Shown(const std::string &text) {
    std::string shown;
    for (const std::string &character : ShownCharacters(text)) {
        shown += character;
    }
    return shown;
}

std::string Fitted(const std::string &text, double size, double width) {
    const std::vector<std::string> characters = ShownCharacters(text);
    // Width 100 at size 12 gives 100 / 7.2, so 13 characters; at least one, which leaves room for
    // the ellipsis alone.
    const auto fits = static_cast<std::size_t>(std::max(1.0, width / (size * kCharacterWidth)));
    if (characters.size() <= fits) {
        return Shown(text);
    }
    std::string fitted;
    // One place goes to the ellipsis and the head gets the odd one: 13 splits into 6 and 6, 12
    // into 6 and 5.
    const std::size_t head = (fits - 1) / 2 + (fits - 1) % 2;
    const std::size_t tail = (fits - 1) / 2;
    for (std::size_t i = 0; i < head; ++i) {
        fitted += characters[i];
    }
    fitted += "\xE2\x80\xA6"; // an ellipsis
    for (std::size_t i = characters.size() - tail; i < characters.size(); ++i) {
        fitted += characters[i];
    }
    return fitted;
}

void AddText(std::vector<Shape> &shapes, Point at, TextAnchor anchor, double size, Colour colour,
             std::string text, bool bold) {
    shapes.emplace_back(Text{at, anchor, size, bold, colour, std::move(text)});
}

void AddHeading(Picture &picture, const std::string &title, const std::string &subtitle) {
    // The file's own record keeps the full texts; only the drawn lines are shortened.
    picture.title = Shown(title);
    picture.description = Shown(subtitle);
    AddText(picture.shapes, {16, 24 + kMiddleToBaseLine * 18}, TextAnchor::start, 18, kBlack,
            Fitted(title, 18, picture.width - 32), true);
    AddText(picture.shapes, {16, 50 + kMiddleToBaseLine * 12}, TextAnchor::start, 12, kGrey,
            Fitted(subtitle, 12, picture.width - 32));
}

void AddBottomAxis(std::vector<Shape> &shapes, const Scale &scale, double gridTop, double axisY,
                   double left, double right) {
    for (const double tick : scale.Ticks(8, 20)) {
        const double x = scale.At(tick);
        shapes.push_back(Line{{x, gridTop}, {x, axisY}, kGrid, 1});
        shapes.push_back(Line{{x, axisY}, {x, axisY + 5}, kBlack, 1});
        AddText(shapes, {x, axisY + 6 + kAscent * 11}, TextAnchor::middle, 11, kBlack,
                TickText(tick));
    }
    // Added last so that it lies over the ends of the grid lines.
    shapes.push_back(Line{{left, axisY}, {right, axisY}, kBlack, 1});
}

} // namespace pictures
