// The loop count's text, as the window's edit and --loops take it. An
// accepted text gives a value that reads back the same from its decimal
// and its hexadecimal form, and whose loop count is its low 16 bits; a
// rejected one gives exactly "'<text>' is not a valid integer value".
#include "fuzz/fuzz_input.h"
#include "speedtest/loop_count.h"

#include <cinttypes>
#include <cstdio>
#include <optional>

namespace {

std::string HexText(std::int32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "$%08" PRIX32, static_cast<std::uint32_t>(value));
    return text;
}

std::optional<std::int32_t> Converted(std::string_view text, std::string &message) {
    try {
        return speedtest::StrToInt(text);
    } catch (const speedtest::EConvertError &error) {
        message = error.Message();
        return std::nullopt;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string message;
    const std::optional<std::int32_t> value = Converted(text, message);
    if (!value) {
        const std::string expected = "'" + std::string(text) + "' is not a valid integer value";
        fuzz::Require(message == expected, "a rejected text gives the documented message",
                      "text: " + fuzz::Shown(text) + "\nmessage: " + fuzz::Shown(message));
        std::string loopMessage;
        try {
            speedtest::LoopCountFromText(text);
        } catch (const speedtest::EConvertError &error) {
            loopMessage = error.Message();
        }
        fuzz::Require(loopMessage == expected, "the loop count rejects what StrToInt rejects",
                      "text: " + fuzz::Shown(text));
        return 0;
    }
    const std::string detail = "text: " + fuzz::Shown(text) + "\nvalue: " + std::to_string(*value);
    for (const std::string &again : {std::to_string(*value), HexText(*value)}) {
        std::string againMessage;
        fuzz::Require(Converted(again, againMessage) == value,
                      "an accepted value reads back from its own text", detail + "\nas: " + again);
    }
    const std::uint16_t loops = speedtest::LoopCountFromText(text);
    fuzz::Require(loops == static_cast<std::uint16_t>(*value & 0xFFFF),
                  "the loop count is the value modulo 65536",
                  detail + "\nloop count: " + std::to_string(loops));
    return 0;
}
